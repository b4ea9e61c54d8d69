// Folders that others may write on Windows, and who owns a name there: the
// rule that keeps a save from being turned, through a name another user
// made, into a write to another file.
#pragma once

#include <string>

// The owner of a file, folder or link (the link itself, not what it stands
// for), as the text of its security identifier ("S-1-5-21-..."); empty
// where it cannot be read.
std::wstring ownerOf(const std::wstring& path);

// The user this program runs as, in the same form.
std::wstring theUser();

// Whether a name with this owner can only have been made by the user or by
// the system's own accounts (SYSTEM, the Administrators, TrustedInstaller).
bool isTrusted(const std::wstring& sid);

// Whether anyone but the user may add or remove names in a folder: its
// owner, when that is another user, or any other user or group that an
// entry of its access list lets write it. The system's own accounts
// (SYSTEM, the Administrators, TrustedInstaller) do not count, as root
// does not on other systems; a folder whose rights cannot be read counts
// as shared.
bool othersMayWrite(const std::wstring& folder);
