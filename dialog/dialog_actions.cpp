#include "driver/X2Mount.h"
#include "host/result_codes.h"

// Placeholder until this group is built: answers as an unlinked driver.
void X2Mount::uiEvent(X2GUIExchangeInterface*, const char*) {}
void X2Mount::setHomingButton(X2GUIExchangeInterface*, bool) {}
void X2Mount::setParkingButton(X2GUIExchangeInterface*, bool) {}
void X2Mount::getProgress(char& c, bool) { c = spinnerChars[0]; }
