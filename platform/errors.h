#pragma once
// Result codes of the platform layer.  They are the small integer error
// numbers of the desktop system the suite was written for, because the suite
// shows some of them to the user and switches on others.  0 is success.

#include <cstdint>

namespace platform {

using Rc = int;

inline constexpr Rc kOk = 0;
inline constexpr Rc kInvalidFunction = 1;
inline constexpr Rc kFileNotFound = 2;
inline constexpr Rc kPathNotFound = 3;
inline constexpr Rc kTooManyOpenFiles = 4;
// Also the answer for a named object that is not the caller's alone (another
// owner, open to others, a symbolic link): IpcRefusalText() in ipc.h says why.
inline constexpr Rc kAccessDenied = 5;
inline constexpr Rc kInvalidHandle = 6;
inline constexpr Rc kNotEnoughMemory = 8;
inline constexpr Rc kInvalidAccess = 12;
inline constexpr Rc kInvalidData = 13;
inline constexpr Rc kInvalidDrive = 15;
inline constexpr Rc kCurrentDirectory = 16;
inline constexpr Rc kNotSameDevice = 17;
inline constexpr Rc kNoMoreFiles = 18;
inline constexpr Rc kWriteProtect = 19;
inline constexpr Rc kNotReady = 21;
inline constexpr Rc kSeek = 25;
inline constexpr Rc kSectorNotFound = 27;
inline constexpr Rc kWriteFault = 29;
inline constexpr Rc kReadFault = 30;
inline constexpr Rc kGeneralFailure = 31;
inline constexpr Rc kSharingViolation = 32;
inline constexpr Rc kLockViolation = 33;
inline constexpr Rc kHandleEof = 38;
inline constexpr Rc kHandleDiskFull = 39;
inline constexpr Rc kNotSupported = 50;
inline constexpr Rc kBadNetPath = 53; // network names (\\server\share) are not reachable
inline constexpr Rc kFileExists = 80;
inline constexpr Rc kCannotMake = 82;
inline constexpr Rc kInvalidParameter = 87;
inline constexpr Rc kInterrupt = 95;
inline constexpr Rc kTooManySemaphores = 100;
inline constexpr Rc kExclusiveSemaphoreAlreadyOwned = 101;
inline constexpr Rc kSemaphoreIsSet = 102;
inline constexpr Rc kTooManySemaphoreRequests = 103;
inline constexpr Rc kSemaphoreOwnerDied = 105;
inline constexpr Rc kDiskChange = 107;
inline constexpr Rc kDriveLocked = 108;
inline constexpr Rc kBrokenPipe = 109;
inline constexpr Rc kOpenFailed = 110;
inline constexpr Rc kBufferOverflow = 111;
inline constexpr Rc kDiskFull = 112;
inline constexpr Rc kSemaphoreTimeout = 121;
inline constexpr Rc kInsufficientBuffer = 122;
inline constexpr Rc kInvalidName = 123;
inline constexpr Rc kInvalidLevel = 124;
inline constexpr Rc kNoVolumeLabel = 125;
inline constexpr Rc kModuleNotFound = 126;
inline constexpr Rc kProcNotFound = 127;
inline constexpr Rc kInvalidSegmentNumber = 180;
inline constexpr Rc kDirectoryNotEmpty = 145;
inline constexpr Rc kFilenameExceedsRange = 206;
inline constexpr Rc kTimeout = 640;
inline constexpr Rc kAlreadyExists = 183;
inline constexpr Rc kBadExeFormat = 193;   // a module file that cannot be loaded
inline constexpr Rc kNotFoundObject = 187; // named object (shared memory, semaphore) does not exist
inline constexpr Rc kDuplicateName = 285;
inline constexpr Rc kNotOwner = 288; // a semaphore released by a thread that does not own it

// Maps an errno value to the nearest code above.
Rc RcFromErrno(int err);

} // namespace platform
