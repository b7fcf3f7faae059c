// The Octave entry of one extension in its native form: a function of the
// extension's name (NATIVE_FUNCTION) whose help is its help file's
// (native_help.h, written from the .m file at build time), running the same
// mexFunction as the MEX form.

#include <octave/oct.h>

#include "native_call.h"
#include "native_help.h"

#define NATIVE_NAME_TEXT(name) #name
#define NATIVE_NAME(name) NATIVE_NAME_TEXT(name)
#define NATIVE_DEFUN(name) DEFUN_DLD(name, args, nargout, NATIVE_HELP)

NATIVE_DEFUN(NATIVE_FUNCTION)
{
    return native::callGateway(NATIVE_NAME(NATIVE_FUNCTION), args, nargout);
}
