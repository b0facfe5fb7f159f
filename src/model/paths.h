// Small path and text helpers shared by the file formats, the browser and the loaders.
#pragma once
#include <string>

namespace qd {

std::string withExtension(const std::string& path, const std::string& ext);
std::string extOf(const std::string& path);        // ".wav" (lower-cased); dots in folders ignored
bool extIs(const std::string& path, const char* ext);  // last "." anywhere, lower-cased, equals ext
std::string dirOf(const std::string& path);
// `path` as an absolute path: a relative one is taken from the working folder (its
// leading "./" and "../" steps folded into it); an absolute one is returned as it is.
std::string absolutePath(const std::string& path);
std::string fileLeaf(const std::string& path);
std::string fileNameOf(const std::string& path);
std::string sl(const std::string& text);  // ASCII lower-case

}  // namespace qd
