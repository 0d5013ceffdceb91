// ABOUT, EULA and PRIVACY: the product box with the maker's page, and the legal documents on
// the maker's site in the user's language.
#include <string>

#include "app/app_window.h"

namespace kv::ui {
namespace {

// Fixed when the program is built.
#if !defined(KV_ABOUT_TEXT) || !defined(KV_MAKER_PAGE_URL) || !defined(KV_LEGAL_HOST)
#error "KV_ABOUT_TEXT, KV_MAKER_PAGE_URL and KV_LEGAL_HOST describe the product and its maker"
#endif
constexpr std::string_view kAboutText = KV_ABOUT_TEXT;
constexpr std::string_view kMakerPageUrl = KV_MAKER_PAGE_URL;
constexpr std::string_view kLegalHost = KV_LEGAL_HOST;
constexpr char kAboutCaption[] = "About Kalvenor · Ostrelin Inc.";

}  // namespace

void AppWindow::runAboutCommand() {
  const std::string text =
      std::string(kAboutText) + "\n\nRead more at " + std::string(kMakerPageUrl);
  if (host.askOkCancel(text, kAboutCaption) && uriLauncher) uriLauncher->open(kMakerPageUrl);
}

void AppWindow::runLegalCommand(const GuiTokens& tokens) {
  const bool korean = host.interfaceLanguage().starts_with("ko");
  const std::string document = tokens[0] == "EULA" ? "eula" : "privacy";
  const std::string url = std::string(kLegalHost) + (korean ? "/" : "/en/") + document;
  statusText = uriLauncher && uriLauncher->open(url) ? "Opened official Kalvenor legal document"
                                                     : "Could not open legal document";
}

}  // namespace kv::ui
