// The temporary files a save makes beside the file it replaces, on this
// machine: their names, and what killed saves left of them.
#pragma once

#include <string>

// A new name beside the file, no one else's and not to be guessed.
std::string newBesideName(const std::string& base);

// Removes what this user's saves of the file, killed on this machine,
// left in the directory; anyone else's files are left alone.
void removeLeftovers(int directory, const std::string& base);

// A name of the save's own taken away; one failure is tried again, so that
// a passing fault leaves nothing behind. errno stays as it was: the cause
// of the failure this cleans up after.
void removeName(int directory, const std::string& name);
