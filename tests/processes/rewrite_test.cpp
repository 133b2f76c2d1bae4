// A lookup reads a large store in several stretches while another process
// may empty it (CreaFile) and write it again. strace holds the lookup
// still between two of its reads, and the test rewrites the store
// meanwhile: the lookup must give a value of the old file, of the new one,
// or nothing, never the old file's first bytes glued to the new one's.
#include "filesTesto.h"
#include "misure.h"
#include "strace.h"
#include "support.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

// Suites whose tests run child processes end in Processes: the memory
// checker lets such children keep what the parent had reachable.
class RewriteProcesses : public InTempFolder {};

// The lookup's first read, and its first block.
constexpr std::size_t kFirstRead = filesTesto::interno::primaLettura;
constexpr std::size_t kFirstBlock = filesTesto::interno::dimensioneBlocco;

// Looks nome up in s.txt in a child that strace stops at the start of its
// read number `held` of s.txt, rewrites the store with `rewrite` while it
// is held, lets it go, and returns what the lookup gave.
template <typename Rewrite>
std::string LookupHeldAtRead(int held, Rewrite rewrite)
{
    Traced lookup("s.txt", "read", "read:delay_enter=60s:when=" + std::to_string(held),
                  Quoted(APPEND_WRITER_PATH) + " lookup s.txt nome");
    const bool stopped = lookup.Started("read", held);
    EXPECT_TRUE(stopped) << "the lookup was not held at its read " << held << ":\n"
                         << ReadBytes("strace.txt");
    if (stopped) {
        rewrite();
    }
    lookup.Release();
    lookup.Wait();
    EXPECT_EQ(StatusAtTheEnd("s.txt"), 0) << "the lookup did not end";
    return ReadBytes("out.txt");
}

TEST_F(RewriteProcesses, LookupHeldWhileTheStoreIsRewrittenGivesTheNewValueNotAMix)
{
    REQUIRE_STRACE();
    // Each new store starts with nome, NUOVO, or with the old store's first
    // 8 KiB and then nome, NUOVO; it is written while the lookup is held,
    // by CreaFile and the store's writers (and a plain append of those
    // 8 KiB). The comments say what the lookup gives without each look.
    const std::string head = "nome\nVECCH";
    const std::string same = Filler(kFirstRead);
    const auto rewrite = [&same](bool sameStart, const std::function<void()>& rest) {
        return [&same, sameStart, rest] {
            CreaFile("s.txt");
            if (sameStart) {
                std::ofstream("s.txt", std::ios::binary | std::ios::app) << same;
            } else {
                RegistraString("nome", "NUOVO");
            }
            rest();
            if (sameStart) {
                RegistraString("nome", "NUOVO");
            }
        };
    };
    const struct {
        const char* what;
        std::string old;
        int held; // the read of s.txt that strace holds
        std::function<void()> rewrite;
    } cases[] = {
        // nome, SECONDO, where the held read brings the new store's bytes:
        // neither store's value, unless the file's start is looked at again.
        {"a new start that holds the name", same + "nome\nVECCHIO\nx\n", 2,
         rewrite(false,
                 [] {
                     RegistraString("nuovo", std::string(kFirstRead - 17, 'z').c_str());
                     RegistraString("nome", "SECONDO");
                     RegistraString("coda", "1");
                 })},
        // "VECCH" and the new store's bytes, unless the file's start, or
        // the entry found, is looked at again.
        {"a new start, the value cut by the held read", Filler(kFirstRead - head.size()) + head + "IO\n", 2,
         rewrite(false, [] { RegistraString("nuovo", std::string(kFirstRead + 1000, 'z').c_str()); })},
        // "VECCH" and the new store's bytes, unless the entry found is
        // looked at again.
        {"the same start, the value cut by the held read",
         same + Filler(kFirstBlock - kFirstRead - head.size(), "\n", 'g') + head + "IO\n", 3,
         rewrite(true, [] { RegistraString("nuovo", std::string(kFirstBlock, 'z').c_str()); })},
        // Nothing, although both stores hold nome, unless a read that ends
        // before the size seen at the open counts.
        {"the same start, a new store that ends before the held read",
         same + Filler(2 * kFirstBlock, "\n", 'g') + "nome\nVECCHIO\n", 3, rewrite(true, [] {})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes("s.txt", c.old);
        // The lookup tells that the store was rewritten, and looks again
        // under the writers' lock, after the rewrite.
        EXPECT_EQ(LookupHeldAtRead(c.held, c.rewrite), "NUOVO");
    }
}

} // namespace
