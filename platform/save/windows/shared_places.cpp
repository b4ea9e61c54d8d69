/*
 * Reads security identifiers as text and judges them. isTrusted accepts the running user, worked
 * out once by theUser, and the fixed system accounts, and it refuses an empty identifier. ownerOf
 * and othersMayWrite read a name's owner and access list and pass each identifier through textOf
 * and isTrusted. A read that fails therefore yields empty text and an untrusted owner, or, in
 * othersMayWrite, a folder that counts as shared.
 */
#include "shared_places.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <array>

namespace {

std::wstring textOf(PSID sid)
{
    wchar_t* text = nullptr;
    // The system allocates the text, which must be returned through LocalFree; a null or
    // unconvertible identifier gives empty text.
    if (sid == nullptr || !ConvertSidToStringSidW(sid, &text))
        return {};
    std::wstring result = text;
    LocalFree(text);
    return result;
}

// SYSTEM, the Administrators, TrustedInstaller, and the creator owner of
// inherited entries, which stands for whoever makes a name.
bool isTheSystems(const std::wstring& sid)
{
    static const std::array<const wchar_t*, 4> accounts{
        L"S-1-5-18", L"S-1-5-32-544",
        L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
        L"S-1-3-0"};
    for (const wchar_t* account : accounts)
        if (sid == account)
            return true;
    return false;
}

}  // namespace

bool isTrusted(const std::wstring& sid)
{
    return !sid.empty() && (sid == theUser() || isTheSystems(sid));
}

std::wstring ownerOf(const std::wstring& path)
{
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its target, and
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened at all; READ_CONTROL is enough to read
    // the owner.
    const HANDLE file = CreateFileW(
        path.c_str(), READ_CONTROL,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
        nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring result;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                        &owner, nullptr, nullptr, nullptr,
                        &descriptor) == ERROR_SUCCESS) {
        // owner points into descriptor, so it is turned into text before the descriptor is freed.
        result = textOf(owner);
        LocalFree(descriptor);
    }
    CloseHandle(file);
    return result;
}

std::wstring theUser()
{
    // A failure is kept too, as empty text that isTrusted refuses.
    static const std::wstring user = [] {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return std::wstring();
        DWORD size = 0;
        // This first call only reports in size the bytes that the TOKEN_USER and its identifier
        // need.
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::wstring text;
        if (size > 0) {
            // The wstring serves as a byte buffer: size 44 gives 23 wide characters, 46 bytes, so
            // it is never smaller than size.
            std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
            auto* owner = reinterpret_cast<TOKEN_USER*>(buffer.data());
            if (GetTokenInformation(token, TokenUser, owner, size, &size))
                text = textOf(owner->User.Sid);
        }
        CloseHandle(token);
        return text;
    }();
    return user;
}

bool othersMayWrite(const std::wstring& folder)
{
    PSID owner = nullptr;
    PACL entries = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION |
                                  DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &entries, nullptr,
                              &descriptor) != ERROR_SUCCESS)
        return true;
    // Adding or removing names, or taking the rights to.
    constexpr ACCESS_MASK writes = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY |
                                   FILE_DELETE_CHILD | WRITE_DAC |
                                   WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
    // No access list at all lets everyone do everything.
    bool shared = !isTrusted(textOf(owner)) || entries == nullptr;
    // The loop stops at the first entry that shares the folder; an untrusted owner or a null list
    // skips it entirely, so entries is never read when null.
    for (DWORD index = 0; !shared && index < entries->AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(entries, index, &entry))
            continue;
        const auto* header = static_cast<ACE_HEADER*>(entry);
        // An inherit-only entry governs only what is later created inside, not the folder itself.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE ||
            (header->AceFlags & INHERIT_ONLY_ACE) != 0)
            continue;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        // SidStart is the first word of the identifier stored inside the entry, so its address is
        // the identifier.
        if ((allowed->Mask & writes) != 0 &&
            !isTrusted(textOf(const_cast<DWORD*>(&allowed->SidStart))))
            shared = true;
    }
    LocalFree(descriptor);
    return shared;
}
