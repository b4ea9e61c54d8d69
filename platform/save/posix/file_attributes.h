// A file's extended attributes, its access list among them on Linux,
// carried over to the file that replaces it.
#pragma once

// Copies every extended attribute of one open file to another. False
// where one could be read but not copied; true where the system or the
// file system has none.
bool copyExtendedAttributes(int from, int to);
