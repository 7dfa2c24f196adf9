// How a DOS name finds its entry in the host file system. Private to pc/.
//
// DOS names are not case-sensitive, and files copied from DOS media often
// arrive in lower case, while the host's names are exact. A name therefore
// resolves component by component: an entry of exactly that name is taken;
// where there is none, the entry whose name matches it without regard to
// case (ASCII letters only), and of several such the first in byte order,
// so that the choice is the same on every run. Where nothing matches, or the
// folder may not be listed, the rest of the name stays as written: a file
// created under it gets the name as the program wrote it.
#pragma once

#include <string>
#include <string_view>

namespace pc::dos {

// The name begins with a drive letter and a colon ("D:"); see dos_drives.h
// for what it names.
bool HasDrive(std::string_view name);
// The name with "\" turned into "/", nothing resolved.
std::string HostPath(std::string_view name);
// The existing entry a host path (a DOS name with its drive already turned
// into a folder, see DriveHostPath) stands for, as described above.
std::string ResolvedName(std::string_view path);
// The file a path stands for after following symbolic links, even when the
// last link points at a file that does not exist yet.
std::string FollowedLinks(const std::string& path);

std::string DirectoryOf(const std::string& path);  // "." when there is no folder part
std::string BaseNameOf(const std::string& path);
std::string Joined(const std::string& directory, const std::string& name);

// Equal but for the case of ASCII letters.
bool SameName(std::string_view a, std::string_view b);
bool HasWildcards(std::string_view name);
// DOS wildcards: '*' any run of characters, the empty one too ("DATA*"
// matches DATA), '?' any one; a pattern that ends in ".*" also matches a
// name without an extension ("DATA.*" and "*.*" match DATA). Case does not
// count, and a '*' or '?' in the name itself is no wildcard.
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace pc::dos
