// The process-wide slot of the message box's handler (libvrmsgslot.so).
#pragma once

extern "C" {
// The slot of the process: the first caller's candidate becomes it, every
// later caller gets that one back (and keeps its own candidate).
__attribute__((visibility("default"))) void* VrShareMessageBoxSlot(void* candidate);
}
