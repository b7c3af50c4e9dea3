/*
 * Registers the command that hands a page the pending notice about settings.json. The handler
 * takes the notice from the store, and turns it into JSON with the kind's name and the file's
 * path.
 */
#include "lib/settings_notice_command.h"

#include "host/command_table.h"
#include "host/services/store_service.h"

namespace vellumine::lib {

namespace {

const char *kindName(host::StoreNotice::Kind kind)
{
    // With no default case, a compiler that checks switches can point out a kind added without a
    // name.
    switch (kind) {
    case host::StoreNotice::Kind::Damaged:
        return "damaged";
    case host::StoreNotice::Kind::TooLarge:
        return "tooLarge";
    case host::StoreNotice::Kind::DanglingLink:
        return "danglingLink";
    case host::StoreNotice::Kind::LeftAlone:
        break;
    }
    return "leftAlone";
}

} // namespace

void registerSettingsNoticeCommand(host::CommandTable &table, host::StoreService &stores)
{
    // A task: taking the notice waits for a save of the store that may be writing to the disk.
    table.add("take_settings_file_notice", host::RunOn::Task, [&stores](const nlohmann::json &, const host::CallContext &) {
        const auto settings = stores.find("settings.json");
        // A store that is not found is answered like one without a notice, with null.
        const auto notice = settings ? settings->takeNotice() : std::nullopt;
        if (!notice)
            return nlohmann::json();
        nlohmann::json answer{{"kind", kindName(notice->kind)}, {"file", notice->file.string()}};
        if (notice->kind == host::StoreNotice::Kind::DanglingLink)
            answer["target"] = notice->target.string();
        return answer;
    });
}

} // namespace vellumine::lib
