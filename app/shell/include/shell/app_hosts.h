#pragma once
// The application as the rooms below see it: the host interfaces of the controls, the effect
// host, the model and the rooms beside the shell, each implemented over the application
// object, and the seams start-up installs (the error display, the wait cursor, the readers and
// factories the model leaves to the editor).

#include <controls/controls_host.h>
#include <effecthost/effect_host.h>
#include <model/model_host.h>
#include <shell/app_services.h>

class CKinemoApp;
class CWnd;
struct TextEntryRequest;

// Installs every host and seam for app; RemoveAppHosts takes back what app installed.
void InstallAppHosts(CKinemoApp* app);
void RemoveAppHosts(CKinemoApp* app);

// The hosts themselves, for tests that drive them directly.
IControlsHost* AppControlsHost();
IEffectHost* AppEffectHost();
IModelApplication* AppModelApplication();
IAppServices* AppServices();

// The text choosers' font button: the text entry dialog over the request's font, text,
// alignment and option; true when confirmed, the request then holds the answers.
bool RunEffectTextEntry(CWnd* parent, TextEntryRequest* request);
