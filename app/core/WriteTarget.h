// The files a recording or a conversion may write into: a regular file or a
// name not taken yet.  A pipe would hold the open up until a reader comes,
// and a device, a socket or a folder is no file of sound.
#pragma once

#include "platform/cstring.h"

// Why path cannot be recorded or converted into (ExamineWriteTarget):
// "The file "..." cannot be written: it is a pipe, not a file." and the
// like; empty when it can be written into.
CString WriteTargetRefusedText(const CString& path);
