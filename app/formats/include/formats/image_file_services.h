#pragma once
// Questions about image files and their reading, on the file-type catalogue and the format
// modules behind its open table: read a file into a DIB, describe it without its pixels, say
// whether it is a supported image, list the open types, show a file's information.

#include <palisk.h>
#include <veloq_error.h>

#include <cstdint>
#include <string>
#include <vector>

class CFilterCatalogue;
struct ModuleImageBlock;

// What the read and describe operations tell of a file: [0] its size in bytes, [1] bits per
// pixel, [2] height, [3] the module's value D, [4] width, [5] the file type found.
using ImageFileDescription = int32_t[6];

class IImageFileServices
{
  public:
    virtual ~IImageFileServices() = default;
    // Throws the VeloqErrorCode of a failed read; a DIB made before the failure is freed.
    // height and width both above 0 ask for a 24-bit image of that size, else the image comes
    // as the file holds it. options: 32 bytes or null.
    virtual VeloqErrorCode ReadImageFile(const char* name, int32_t height, int32_t width,
                                         ImageFileDescription description, MemoryHandle* dib,
                                         const uint8_t* options) = 0;
    virtual VeloqErrorCode DescribeImageFile(const char* name,
                                             ImageFileDescription description) = 0;
    virtual bool IsSupportedImageFile(const char* name, bool byExtension) = 0;
    virtual bool HasImageType(int type, const char* name) = 0;
    virtual bool IsTypeAtPosition(int position, int type) = 0;
    virtual void GetOpenTypeLabels(std::vector<std::string>* labels) = 0;
    virtual void GetOpenTypes(std::vector<int32_t>* types) = 0;
    virtual VeloqErrorCode QueryImageBlock(const char* name, ModuleImageBlock* result) = 0;
    virtual VeloqErrorCode ShowFileInfo(int type, const char* name) = 0;
};

// Shows the file information dialog of a file (the dialogs room installs it); answers the
// dialog's result or an error code.
using FileInfoDialogSeam = VeloqErrorCode (*)(CFilterCatalogue* catalogue, const char* name,
                                              int type);
FileInfoDialogSeam SetFileInfoDialogSeam(FileInfoDialogSeam seam);
// Shows a message with an OK button (the error-message library's box by default).
using FileInfoMessageSeam = void (*)(const char* text);
FileInfoMessageSeam SetFileInfoMessageSeam(FileInfoMessageSeam seam);

class CImageFileServices : public IImageFileServices
{
  public:
    CImageFileServices() = default;

    void SetCatalogue(CFilterCatalogue* catalogue) { m_catalogue = catalogue; }
    // Extensions (without the dot) taken as supported besides the open table's; null for none.
    void SetExtraExtensions(const std::vector<std::string>* extensions)
    {
        m_extraExtensions = extensions;
    }

    VeloqErrorCode ReadImageFile(const char* name, int32_t height, int32_t width,
                                 ImageFileDescription description, MemoryHandle* dib,
                                 const uint8_t* options) override;
    VeloqErrorCode DescribeImageFile(const char* name, ImageFileDescription description) override;
    bool IsSupportedImageFile(const char* name, bool byExtension) override;
    bool HasImageType(int type, const char* name) override;
    bool IsTypeAtPosition(int position, int type) override;
    void GetOpenTypeLabels(std::vector<std::string>* labels) override;
    void GetOpenTypes(std::vector<int32_t>* types) override;
    VeloqErrorCode QueryImageBlock(const char* name, ModuleImageBlock* result) override;
    VeloqErrorCode ShowFileInfo(int type, const char* name) override;

  private:
    CFilterCatalogue* m_catalogue = nullptr;
    const std::vector<std::string>* m_extraExtensions = nullptr;
};
