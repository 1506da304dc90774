// Loading a file into the edit control and saving its text, in pieces.
#include "editor/editor_internal.h"

#include "platform/dosfs.h"
#include "winsys/controls.h"
#include "winsys/message.h"
#include "winsys/msgbox.h"
#include "winsys/window.h"

#include <cstring>
#include <memory>
#include <new>

namespace editor {

using namespace winsys;

namespace {

// A saved file is written beside its target under this suffix first and
// then put in its place, so no moment leaves the file cut short.
constexpr const char* kSaveSuffix = ".$$$";

std::unique_ptr<char[]> allocateBuffer(std::size_t size) {
    return std::unique_ptr<char[]>(new (std::nothrow) char[size]);
}

// One piece as the control takes it: a CR that ends a full piece may be the
// first half of a CR LF, so it waits for the next piece.
void importPiece(Window edit, std::string& piece, bool& carriedReturn, bool lastPiece) {
    if (carriedReturn)
        piece.insert(piece.begin(), '\r');
    carriedReturn = !lastPiece && !piece.empty() && piece.back() == '\r';
    if (carriedReturn)
        piece.pop_back();
    if (!piece.empty())
        send(edit, msg::MleImport, fromPointer(piece.data()), static_cast<MsgParam>(piece.size()));
}

} // namespace

int LoadFile(Window edit, const std::string& path) {
    std::unique_ptr<char[]> buffer = allocateBuffer(kLoadBufferBytes);
    if (!buffer) {
        messageBox(kDesktopWindow, "Unable to allocate memory", "", mb::Ok | mb::Warning);
        return kNoBuffer;
    }
    platform::File file;
    platform::OpenMode mode;
    mode.access = platform::OpenAccess::Read;
    mode.share = platform::ShareMode::DenyNone;
    mode.action = platform::OpenAction::OpenExisting;
    if (const platform::Rc rc = platform::OpenFile(path, mode, file); rc != platform::kOk)
        return rc;
    send(edit, msg::MleDisableRefresh);
    platform::Rc rc = platform::kOk;
    bool carriedReturn = false;
    for (;;) {
        std::size_t bytesRead = 0;
        rc = file.read(buffer.get(), kLoadPieceBytes, bytesRead);
        if (rc != platform::kOk)
            bytesRead = 0;
        buffer[bytesRead] = '\0';
        // The piece is the text up to its NUL, as the control takes text.
        std::string piece(buffer.get(), strnlen(buffer.get(), bytesRead));
        const bool lastPiece = bytesRead < static_cast<std::size_t>(kLoadPieceBytes);
        importPiece(edit, piece, carriedReturn, lastPiece);
        if (lastPiece)
            break;
    }
    send(edit, msg::MleEnableRefresh);
    file.close();
    return rc;
}

int SaveFile(Window owner, Window edit, const std::string& path) {
    std::unique_ptr<char[]> buffer = allocateBuffer(kSaveBufferBytes);
    if (!buffer) {
        alarm(Alarm::Error);
        messageBox(owner, "Could not allocate memory for text buffer.\n\nFile was not saved.",
                   "Memory Error", mb::Ok | mb::Warning);
        return kNoBuffer;
    }
    const std::string temporary = path + kSaveSuffix;
    platform::File file;
    platform::OpenMode mode;
    mode.access = platform::OpenAccess::Write;
    mode.share = platform::ShareMode::DenyReadWrite;
    mode.action = platform::OpenAction::CreateAlways;
    platform::Rc rc = platform::OpenFile(temporary, mode, file);
    if (rc == platform::kOk) {
        MleExportRequest request;
        request.buffer = buffer.get();
        request.position = 0;
        for (;;) {
            request.count = kSavePieceBytes;
            const auto piece =
                static_cast<std::size_t>(send(edit, msg::MleExport, fromPointer(&request)));
            std::size_t written = 0;
            rc = file.write(buffer.get(), piece, written);
            if (rc != platform::kOk || piece < static_cast<std::size_t>(kSavePieceBytes))
                break;
        }
        const platform::Rc closed = file.close();
        if (rc == platform::kOk)
            rc = closed;
        if (rc == platform::kOk)
            rc = platform::CopyFile(temporary, path, true);
        platform::DeleteFile(temporary);
    }
    send(edit, msg::MleSetSelection, 0, 0);
    return rc;
}

} // namespace editor
