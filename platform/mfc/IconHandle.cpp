#include "platform/mfc/IconHandle.h"

#include <cstdint>
#include <map>
#include <vector>

namespace {
// Handles are 1-based indices into the table, so no handle is null and each stays
// valid for the life of the process. User-interface thread only.
struct IconTable
{
    std::vector<QIcon> icons;
    std::map<UINT, std::size_t> byResource;
};

IconTable& Table()
{
    static IconTable table;
    return table;
}
} // namespace

HICON platform::IconHandleForResource(UINT nIDResource, const QIcon& icon)
{
    IconTable& table = Table();
    auto it = table.byResource.find(nIDResource);
    if (it == table.byResource.end()) {
        table.icons.push_back(icon);
        it = table.byResource.emplace(nIDResource, table.icons.size()).first;
    }
    return reinterpret_cast<HICON>(static_cast<std::uintptr_t>(it->second));
}

HICON platform::LoadedIconHandle(UINT nIDResource)
{
    const IconTable& table = Table();
    auto it = table.byResource.find(nIDResource);
    return it == table.byResource.end() ? nullptr : reinterpret_cast<HICON>(static_cast<std::uintptr_t>(it->second));
}

QIcon platform::IconFromHandle(HICON hIcon)
{
    auto index = reinterpret_cast<std::uintptr_t>(hIcon);
    const IconTable& table = Table();
    if (index == 0 || index > table.icons.size())
        return {};
    return table.icons[index - 1];
}
