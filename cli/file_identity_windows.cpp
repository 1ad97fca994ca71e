#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <optional>

#include "cli/file_identity.hpp"

namespace bin2load {

// Names are taken as the C runtime's fopen takes them: through the ANSI code
// page, which the manifest makes UTF-8, that is through the system's *A
// calls. std::filesystem converts a narrow name through the C locale
// instead, one character a byte, and so would look for another file
// wherever a name is not ASCII.

namespace {

HANDLE handle_of(std::FILE* file)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

bool is_folder(const BY_HANDLE_FILE_INFORMATION& information)
{
    return (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

bool is_folder(std::FILE* file)
{
    BY_HANDLE_FILE_INFORMATION opened;
    return GetFileInformationByHandle(handle_of(file), &opened) != 0 && is_folder(opened);
}

std::optional<std::uint64_t> regular_file_size(std::FILE* file)
{
    BY_HANDLE_FILE_INFORMATION opened;
    const HANDLE handle = handle_of(file);
    if (GetFileType(handle) != FILE_TYPE_DISK || GetFileInformationByHandle(handle, &opened) == 0 ||
        is_folder(opened)) {
        return std::nullopt;
    }
    return std::uint64_t{opened.nFileSizeHigh} << 32 | opened.nFileSizeLow;
}

OutputTarget find_output_target(std::FILE* input, const char* output_path)
{
    // Opened for its attributes only (no access asked, everything shared),
    // which neither empties it nor stands in anyone's way; a folder opens
    // only with backup semantics.
    const HANDLE output =
        CreateFileA(output_path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (output == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? OutputTarget::Elsewhere
                   : OutputTarget::Unknown;
    }
    const bool is_device = GetFileType(output) != FILE_TYPE_DISK;
    BY_HANDLE_FILE_INFORMATION named;
    const bool named_read = GetFileInformationByHandle(output, &named) != 0;
    CloseHandle(output);
    if (is_device) {
        return OutputTarget::Elsewhere;
    }
    if (!named_read) {
        return OutputTarget::Unknown;
    }
    if (is_folder(named)) {
        return OutputTarget::Elsewhere;
    }

    const HANDLE opened_handle = handle_of(input);
    if (GetFileType(opened_handle) != FILE_TYPE_DISK) {
        return OutputTarget::Elsewhere;  // a console or a pipe is no file to empty
    }
    BY_HANDLE_FILE_INFORMATION opened;
    if (GetFileInformationByHandle(opened_handle, &opened) == 0) {
        return OutputTarget::Unknown;
    }
    return named.dwVolumeSerialNumber == opened.dwVolumeSerialNumber &&
                   named.nFileIndexHigh == opened.nFileIndexHigh &&
                   named.nFileIndexLow == opened.nFileIndexLow
               ? OutputTarget::InputItself
               : OutputTarget::Elsewhere;
}

}  // namespace bin2load
