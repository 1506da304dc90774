/*
 * Translates an errno value passed in by the caller into a platform result code, using one
 * stateless switch that never reads errno itself.
 */
#include "platform/errors.h"

#include <cerrno>

namespace platform {

Rc RcFromErrno(int err) {
    switch (err) {
    case 0:
        return kOk;
    case ENOENT:
        return kFileNotFound;
    case ENOTDIR:
        return kPathNotFound;
    case EACCES:
    case EPERM:
        return kAccessDenied;
    case EBADF:
        return kInvalidHandle;
    case ENOMEM:
        return kNotEnoughMemory;
    case EMFILE:
    case ENFILE:
        return kTooManyOpenFiles;
    case EEXIST:
        return kFileExists;
    case ENOTEMPTY:
        return kDirectoryNotEmpty;
    case EXDEV:
        return kNotSameDevice;
    case EROFS:
        return kWriteProtect;
    case ENOSPC:
        return kDiskFull;
    case ENAMETOOLONG:
        return kFilenameExceedsRange;
    case EINVAL:
        return kInvalidParameter;
    case EBUSY:
        return kSharingViolation;
    case ETIMEDOUT:
        return kTimeout;
    case EIO:
        return kGeneralFailure;
    // On Linux EOPNOTSUPP has the same value, so a separate case for it would not compile.
    case ENOTSUP:
        return kNotSupported;
    // Unlisted values, negative ones included, share EIO's result, so callers cannot tell them
    // apart.
    default:
        return kGeneralFailure;
    }
}

} // namespace platform
