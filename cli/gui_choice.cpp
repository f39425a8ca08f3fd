/*
 * Picks between the Qt window and the headless dialog service: one function makes a factory for
 * the driver to call, the other names the choice. Both ask qtGuiUsable afresh at each call, so the
 * two can differ if the display comes or goes in between.
 */
#include "cli/gui_choice.h"

#include "hostkit/headless_gui.h"
#ifdef ONSTEP_WITH_QT
#include "hostkit/qt/qt_gui.h"
#endif

namespace cli {

hostkit::HostFacade::GuiFactory guiServiceFactory(const std::string& formFolder,
                                                  std::ostream& diagnostics)
{
#ifdef ONSTEP_WITH_QT
    // The lambda outlives this call and holds the stream by address, so the stream must live as
    // long as the factory.
    std::ostream* err = &diagnostics;
    return [formFolder, err](X2GUIEventInterface* receiver) -> std::unique_ptr<X2GUIInterface> {
        // Decided when the driver asks, so commands without a dialog never touch Qt.
        std::string why;
        if (hostkit::qtGuiUsable(why))
            return hostkit::makeQtGui(formFolder, receiver);
        *err << "onstep-mount: note: " << why << "; the dialog runs without a window\n";
        return std::unique_ptr<X2GUIInterface>(new hostkit::HeadlessGui(formFolder, receiver));
    };
#else
    (void)formFolder;
    (void)diagnostics;
    return {};
#endif
}

std::string guiServiceKind()
{
#ifdef ONSTEP_WITH_QT
    std::string why;
    return hostkit::qtGuiUsable(why) ? "qt" : "headless";
#else
    return "headless";
#endif
}

}  // namespace cli
