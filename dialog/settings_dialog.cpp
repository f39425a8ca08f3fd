#include "driver/X2Mount.h"
#include "host/result_codes.h"

// Placeholder until this group is built: answers as an unlinked driver.
int X2Mount::execModalSettingsDialog() { return Result::NoDialogService; }
