// The three commands of the Help menu.
#include <filesystem>
#include <system_error>

#include "app/app.h"
#include "core/settings.h"

namespace zpr {

// Opens the installed guide in the desktop's reader and chooses a message from the result code: 0
// shows nothing, 1 names the path where the guide was expected, and any other value asks for a PDF
// reader.
void OpenGpuGuide(Session& s, Ui& ui) {
  std::error_code ec;
  // The error code overload keeps a missing or unreadable program folder from throwing. The result
  // is ignored, so the guide is tried even when the working folder could not be changed.
  if (!s.folders.programFolder.empty()) std::filesystem::current_path(s.folders.programFolder, ec);
  const std::string path = s.folders.guide.string();
  const int result = ui.openDocument(path);
  if (result == 1) {
    ui.message(MsgIcon::Exclamation, MsgButtons::Ok, kTitle,
               std::string("The guide was installed at the following location: ") + kCR + kCR + path + kCR + kCR +
                   "It appears the PDF file has been moved or deleted. " + kCR);
  } else if (result != 0) {
    ui.message(MsgIcon::Exclamation, MsgButtons::Ok, kTitle,
               std::string("Please install a PDF reader to access the guide. ") + kCR);
  }
}

// The address is only shown as text; no browser is started from here.
void ShowTutorialVideo(Session&, Ui& ui) {
  ui.message(MsgIcon::Information, MsgButtons::Ok, kTitleHelp,
             std::string("Please direct your browser to the following web address: ") + kCR + kCR +
                 settings::kTutorialAddress + " " + kCR + kCR + "You should find a number of tutorial videos there. " +
                 kCR);
}

void ShowTechnicalSupport(Session&, Ui& ui) {
  ui.message(MsgIcon::Information, MsgButtons::Ok, kTitleHelp,
             std::string("Please send your questions or comments to ") + settings::kSupportEmail + ". " +
                 "You should receive an answer to your email within 24 hours. ");
}

}  // namespace zpr
