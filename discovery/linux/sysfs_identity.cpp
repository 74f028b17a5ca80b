#include "discovery/linux/sysfs_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "discovery/linux/sysfs_attributes.h"

namespace {

// The link's target, or nothing when path is no link or its target fills
// the buffer (and may have been cut short).
std::optional<std::string> LinkTarget(const std::string& path)
{
    char target[DevicePathLimit + 1];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || size_t(length) >= sizeof target) return std::nullopt;
    return std::string(target, size_t(length));
}

// Walks path's components from those in parts: "." stays, ".." goes up;
// false when it would go above where parts began (the root).
bool Walk(const std::string& path, std::vector<std::string>& parts)
{
    for (size_t from = 0; from <= path.size();) {
        size_t end = path.find('/', from);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(from, end - from);
        from = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (parts.empty()) return false;
            parts.pop_back();
        } else {
            parts.push_back(part);
        }
    }
    return true;
}

// A name the kernel gives a module: one path component, no more.
bool IsModuleName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

std::optional<std::string> SysfsDevicePath(const std::string& root, const std::string& listFolder,
                                           const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return std::nullopt;
    const std::optional<std::string> target = LinkTarget(root + "/" + listFolder + "/" + name);
    if (!target) return std::nullopt;
    std::vector<std::string> parts;
    std::string relative = *target;
    if (relative[0] == '/') {
        // An absolute target counts only where it lies under the root itself
        // (a tree read as /sys); a tree copied elsewhere with absolute links
        // points out of itself.
        std::vector<std::string> rootParts, targetParts;
        if (root.empty() || root[0] != '/' || !Walk(root, rootParts) || !Walk(relative, targetParts) || targetParts.size() <= rootParts.size())
            return std::nullopt;
        for (size_t i = 0; i < rootParts.size(); ++i)
            if (targetParts[i] != rootParts[i]) return std::nullopt;
        parts.assign(targetParts.begin() + long(rootParts.size()), targetParts.end());
    } else {
        if (!Walk(listFolder, parts) || !Walk(relative, parts)) return std::nullopt;
    }
    if (parts.size() < 2 || parts[0] != "devices") return std::nullopt;
    std::string path;
    for (const std::string& part : parts) path += "/" + part;
    // It must lead somewhere: a missing folder or a loop is no device.
    struct stat info;
    if (stat((root + path).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return path;
}

std::optional<std::string> SysfsModuleVersion(const std::string& root, const std::string& driverFolder)
{
    const std::optional<std::string> target = LinkTarget(root + "/" + driverFolder + "/module");
    if (!target) return std::nullopt;
    const size_t slash = target->find_last_of('/');
    const std::string module = slash == std::string::npos ? *target : target->substr(slash + 1);
    if (!IsModuleName(module)) return std::nullopt;
    // The module's own folder, not followed should it be a link (the
    // kernel's never is), so the file read is one of the tree's.
    const int folder =
        open((root + "/module/" + module).c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return std::nullopt;
    char text[ModuleVersionLimit + 1];
    const long length = ReadAttribute(folder, "version", text, sizeof text);
    close(folder);
    if (length <= 0) return std::nullopt;
    const char* end = static_cast<const char*>(std::memchr(text, '\n', size_t(length)));
    const std::string line(text, end ? size_t(end - text) : size_t(length));
    if (line.empty()) return std::nullopt;
    return line;
}
