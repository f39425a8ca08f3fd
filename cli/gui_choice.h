#pragma once
// Which GUI service the facade hands the driver: a Qt window when this build
// has Qt and a display can be used, else the headless service.

#include <ostream>
#include <string>

#include "hostkit/facade.h"

namespace cli {

// Empty (the facade's headless service) without Qt or without a display; a
// note on diagnostics tells why when Qt is built in but cannot be used.
hostkit::HostFacade::GuiFactory guiServiceFactory(const std::string& formFolder,
                                                  std::ostream& diagnostics);

// "qt" or "headless": what guiServiceFactory chooses here and now.
std::string guiServiceKind();

}  // namespace cli
