#pragma once
// Asset lookup and the writable directory.
// A relative name is looked up at the asset root, then under each search path
// (relative to the root) in the order added. Absolute paths are accepted only
// inside the asset root or the writable directory; names that climb with ".."
// are refused with a diagnostic line and treated as not found.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace pb {

class FileUtils {
public:
    static FileUtils* getInstance();
    static void destroyInstance();

    void setAssetRoot(const std::string& dir);
    std::string getAssetRoot() const;
    void addSearchPath(const std::string& name);
    void setSearchPaths(const std::vector<std::string>& names);
    std::vector<std::string> getSearchPaths() const;

    // Full path of an existing file, or "" if not found or refused.
    std::string fullPathForFilename(const std::string& name) const;
    // A path (as fullPathForFilename gives it) of the game's own assets: under
    // the asset root and not in the writable directory.
    bool isAssetPath(const std::string& fullPath) const;
    bool isFileExist(const std::string& name) const;

    // Whole file contents; empty when not found.
    std::vector<uint8_t> getDataFromFile(const std::string& name) const;
    // Every read of a file's bytes goes through here (at most maxBytes of them),
    // so a platform whose assets are not plain files replaces only this.
    bool readFile(const std::string& fullPath, std::vector<uint8_t>& out, size_t maxBytes = SIZE_MAX) const;
    std::string getStringFromFile(const std::string& name) const;

    // Ends with '/'. Default: $XDG_DATA_HOME/tinytown/ or ~/.local/share/tinytown/.
    std::string getWritablePath() const;
    void setWritablePath(const std::string& dir);
    // The default above, worked out without making it.
    static std::string defaultWritablePath();

    // Writes atomically (temporary file, then rename). path is absolute inside
    // the writable directory or relative to it.
    bool writeDataToFile(const std::vector<uint8_t>& data, const std::string& path) const;
    // The same without a log line: a failure's message goes to `error`
    // (for worker threads; the main thread logs it).
    bool writeDataToFile(const std::vector<uint8_t>& data, const std::string& path, std::string& error) const;
    bool writeStringToFile(const std::string& data, const std::string& path) const;

    // Lexical check used by the loaders: true if a relative name stays inside
    // its base (no "..", not absolute).
    static bool isSafeRelativeName(const std::string& name);

private:
    FileUtils();
    bool writeBytes(const char* data, size_t n, const std::string& path, std::string* error = nullptr) const;
    std::string resolveWritable(const std::string& path) const;

    mutable std::mutex _mutex;
    std::string _assetRoot;  // ends with '/' (or empty: current directory)
    std::vector<std::string> _searchPaths;
    mutable std::string _writablePath;  // made on first use
};

}  // namespace pb
