// Finding the PCPAIE folders under the folder the user chose: a walk down its
// own sub-folders (never through a link), each folder listed once, to a few
// levels; the results put in an order that is the same on every system.
#include <algorithm>
#include <utility>

#include "batch.hpp"
#include "platform/files.hpp"
#include "text.hpp"

namespace salvane::batch {

namespace {

// The order of the results: name by name from the chosen folder, each name
// upper-cased first, then as it is written.
using OrderKey = std::vector<std::pair<std::string, std::string>>;

// A folder met on the way down.
struct Visit {
    std::string path;
    std::vector<std::string> names;  // from the chosen folder
};

// A folder of the results, with its place in their order.
struct Keyed {
    OrderKey key;
    FoundFolder folder;
    std::string reason;  // why it could not be looked into, for an unreadable one
};

FoundFolder found_folder(const Visit& visit) {
    std::string relative;
    for (const std::string& name : visit.names) {
        if (!relative.empty()) relative += '/';
        relative += name;
    }
    return {visit.path, relative.empty() ? "." : relative};
}

OrderKey order_key(const Visit& visit) {
    OrderKey key;
    for (const std::string& name : visit.names) key.emplace_back(upper_utf8(name), name);
    return key;
}

// Whether the listing holds PERS0.DTA as the scan finds it: a regular file
// whose name upper-cases to it (find_file in pcpaie.cpp).
bool holds_pers0(const std::vector<platform::FolderEntry>& entries) {
    return std::any_of(entries.begin(), entries.end(), [](const platform::FolderEntry& entry) {
        return entry.regular && upper_utf8(entry.name) == "PERS0.DTA";
    });
}

void sort_by_key(std::vector<Keyed>& keyed) {
    std::sort(keyed.begin(), keyed.end(),
              [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
}

}  // namespace

std::expected<FoundFolders, std::string> find_pcpaie_folders(const std::string& root,
                                                             const FolderSearch& search) {
    std::vector<Keyed> found;
    std::vector<Keyed> unreadable;
    std::vector<Visit> to_visit{Visit{root, {}}};
    std::size_t listed = 0;
    while (!to_visit.empty()) {
        Visit visit = std::move(to_visit.back());
        to_visit.pop_back();
        if (listed == search.max_listed)
            return std::unexpected("Plus de " + grouped_digits(search.max_listed) +
                                   " dossiers parcourus sans fin de recherche : choisissez le "
                                   "dossier qui réunit les dossiers PCPAIE de vos clients.");
        ++listed;
        const auto entries = platform::entries_in(visit.path);
        if (!entries) {
            const auto why = platform::listing_failure(visit.path);
            const std::string reason = why ? platform::describe_fr(*why)
                                           : std::string("le dossier n'a pas pu être parcouru");
            if (visit.names.empty())
                return std::unexpected("le dossier ne peut pas être lu — " + reason + ".");
            unreadable.push_back({order_key(visit), found_folder(visit), reason});
            continue;
        }
        if (holds_pers0(*entries)) {
            if (found.size() == search.max_found)
                return std::unexpected("Plus de " + grouped_digits(search.max_found) +
                                       " dossiers PCPAIE sous ce dossier : choisissez-en un qui "
                                       "en réunit moins.");
            found.push_back({order_key(visit), found_folder(visit), {}});
            continue;  // what it holds belongs to it: backups, archives
        }
        if (visit.names.size() >= static_cast<std::size_t>(std::max(search.depth, 0))) continue;
        for (const platform::FolderEntry& entry : *entries) {
            if (!entry.folder) continue;
            Visit below{platform::join_path(visit.path, entry.name), visit.names};
            below.names.push_back(entry.name);
            to_visit.push_back(std::move(below));
        }
    }

    sort_by_key(found);
    sort_by_key(unreadable);
    FoundFolders result;
    for (Keyed& k : found) result.folders.push_back(std::move(k.folder));
    for (Keyed& k : unreadable)
        result.unreadable.push_back({std::move(k.folder), std::move(k.reason)});
    return result;
}

}  // namespace salvane::batch
