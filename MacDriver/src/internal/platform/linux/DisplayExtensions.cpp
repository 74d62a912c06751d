#include "DemoCore/errors/ToolError.h"
#include "MacDriver/MacPermissions.h"
#include "XDisplay.h"

namespace clipmoor {

bool displayHasExtension(const char* name) {
    try {
        linux_desktop::XDisplay display;
        int opcode = 0, event = 0, error = 0;
        return XQueryExtension(display.get(), name, &opcode, &event, &error) != False;
    } catch (const ToolError&) {
        return false;  // no X display (a Wayland-only session, or none at all)
    }
}

bool displayOpens() {
    try {
        linux_desktop::XDisplay display;
        return true;
    } catch (const ToolError&) {
        return false;
    }
}

}  // namespace clipmoor
