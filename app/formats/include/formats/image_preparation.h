#pragma once
// The save table's check of an image before a module writes it: per file type, whether the
// image can go as it is, which question the user is asked first and into what it is converted.
// Questions are yes/no boxes owned by the focus window; a profile setting turns them off.

#include <formats/module_write_host.h>

class CFilterCatalogue;
class CFileTypeTable;
struct TypeEntry;

// The profile setting that answers every question with yes, without a box.
inline constexpr const char kSaveQuestionSection[] = "Settings";
inline constexpr const char kSaveQuestionKey[] = "NoSaveQuestions";

class CImagePreparation : public ISaveChecks
{
  public:
    explicit CImagePreparation(CFilterCatalogue* catalogue);
    // Over a save table alone (the catalogue's forwarding operation).
    explicit CImagePreparation(CFileTypeTable* saveTable) : m_table(saveTable) {}

    VeloqErrorCode PrepareImageForSave(const Request& request, MemoryHandle* converted) override;
    VeloqErrorCode Ask(int a, int b, int c) override;

    // Shows the question (yes: 0, else 100); the default is the yes/no box.
    using QuestionSeam = VeloqErrorCode (*)(const char* text, const char* caption);
    static QuestionSeam SetQuestionSeam(QuestionSeam seam);

  private:
    VeloqErrorCode CheckType(int type, const Request& request, MemoryHandle* converted);
    // Kind-4 entries: what the type entry's probe object requires.
    VeloqErrorCode CheckProbe(const TypeEntry* entry, const Request& request,
                              MemoryHandle* converted);

    CFileTypeTable* m_table = nullptr;
};
