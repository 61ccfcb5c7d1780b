#pragma once
// The settings dialog of toolbar button 20279: the frame strip's labels and its onion skin
// (levels 0..100 %, one to three neighbours). On OK the values are stored and every open strip
// reads them again.

#include <afxwin.h>

struct StripDisplaySettings
{
    int showLabels = 1;
    int onionEnabled = 0;
    int onionMode = 0;
    int onionCount = 1;
    int levels[3] = {30, 20, 10};
    int wrap = 0;

    void Load();
    void Save() const;
    bool operator==(const StripDisplaySettings&) const = default;
};

class CToolButtonSettingsDlg : public CDialog
{
  public:
    explicit CToolButtonSettingsDlg(CWnd* parent = nullptr);
    const StripDisplaySettings& GetSettings() const { return m_settings; }

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

  private:
    StripDisplaySettings m_settings;
};

// Every frame strip of every open document reads the stored settings again and repaints.
void ReloadAllStripSettings();

// The command of button 20279: the dialog, then on OK the settings stored and every strip
// reloaded; Cancel changes nothing.
void EditStripDisplaySettings(CWnd* parent);
