/*
 * Writes a journal and its rewrite, lets a newer journal take over their unstored changes, then
 * puts back sets of files that an interrupted takeover could leave and reads them again. Reads go
 * through findUnstoredJournals and readUnstoredJournals, and the printed copy times tell the
 * changes apart. A second loop tries a rewrite with no journal, then a FIFO and a folder in its
 * place. Only the first loop's takeOver result is asserted; the rest is printed.
 */
#include "host/log_recorder.h"
#include "listener/change_journal.h"
#include "listener/unstored_journal.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
using namespace vellumine;
using nlohmann::json;
namespace fs = std::filesystem;
static json text(const std::string &c, int t) { return {{"content", c}, {"copy_time", t}, {"type", "text"}}; }
// One record ending in a newline: line(20001, 1) gives
// {"id":20001,"change":{"content":"c1","copy_time":1,"type":"text"}}.
static std::string line(int id, int t) { return "{\"id\":" + std::to_string(id) + ",\"change\":" + text("c" + std::to_string(t), t).dump() + "}\n"; }
static std::string bytesOf(const fs::path &f) { std::ostringstream b; b << std::ifstream(f, std::ios::binary).rdbuf(); return b.str(); }
static std::vector<int> times(const std::vector<json> &cs) { std::vector<int> v; for (auto &c : cs) v.push_back(c["copy_time"]); return v; }
TEST(Probe, TakeOverStates)
{
    auto folder = fs::temp_directory_path() / ("probe_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    auto j2 = listener::journalPath(folder, 2), r2 = listener::journalRewritePath(j2), j3 = listener::journalPath(folder, 3);
    const std::string a = line(20001, 1) + line(20002, 2) + "{\"stored\":20001}\n";
    // Change 20002 is in both files, so the printed times show whether 2 is kept once or twice.
    const std::string b = line(20003, 3) + line(20002, 2);
    for (int state = 0; state < 4; ++state) {
        std::ofstream(j2, std::ios::binary) << a;
        std::ofstream(r2, std::ios::binary) << b;
        auto kept = listener::readUnstoredJournals(listener::findUnstoredJournals(folder).files);
        std::cout << "read: "; for (int t : times(kept.changes)) std::cout << t << " "; std::cout << "\n";
        {
            listener::ChangeJournal journal(j3);
            ASSERT_TRUE(journal.takeOver(kept));
            // Reuses id 20001, which j2 marks as stored; a 9 missing from the second read would
            // mean that the marker reached across journals.
            journal.keep(20001, std::make_shared<const json>(text("own", 9)));
            journal.close();
            journal.finish(std::chrono::seconds(5));
        }
        std::string j3b = bytesOf(j3);
        // State 0 cuts j3 just before its taken_over record, as if writing had stopped there. The
        // bytes are read beforehand because opening j3 here truncates it.
        if (state == 0) { std::ofstream(j3, std::ios::binary) << j3b.substr(0, j3b.find("{\"taken_over\"")); }
        if (state <= 2) std::ofstream(j2, std::ios::binary) << a;
        if (state <= 3) std::ofstream(r2, std::ios::binary) << b;
        auto again = listener::readUnstoredJournals(listener::findUnstoredJournals(folder).files);
        std::cout << "state " << state << ": "; for (int t : times(again.changes)) std::cout << t << " "; std::cout << "\n";
        for (auto &e : fs::directory_iterator(folder)) fs::remove(e.path());
    }
    // rewrite alone, fifo, folder
    for (int kind = 0; kind < 3; ++kind) {
        test::LogRecorder log(host::LogLevel::Info, "vellumine_lib::listener");
        if (kind == 0) std::ofstream(r2, std::ios::binary) << b;
        // Opening a FIFO for reading normally blocks until a writer appears, so a plain open of r2
        // would hang the test.
        if (kind == 1) { std::ofstream(j2, std::ios::binary) << a; ::mkfifo(r2.c_str(), 0600); }
        if (kind == 2) { std::ofstream(j2, std::ios::binary) << a; fs::create_directory(r2); }
        auto found = listener::findUnstoredJournals(folder);
        auto kept = listener::readUnstoredJournals(found.files);
        { listener::ChangeJournal journal(listener::journalPath(folder, found.nextNumber)); journal.takeOver(kept); journal.close(); journal.finish(std::chrono::seconds(5)); }
        std::cout << "kind " << kind << " next " << found.nextNumber << ": "; for (int t : times(kept.changes)) std::cout << t << " "; std::cout << "\n";
        for (auto &e : fs::directory_iterator(folder)) std::cout << "  left " << e.path().filename() << "\n";
        for (auto &m : log.messages()) std::cout << "  log " << m << "\n";
        fs::remove_all(folder); fs::create_directories(folder);
    }
    fs::remove_all(folder);
}
