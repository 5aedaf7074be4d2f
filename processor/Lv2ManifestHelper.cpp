// Writes the LV2 bundle's description (manifest.ttl, TarrockV2.ttl) at build time, as JUCE's own
// helper does: it loads the built plug-in and calls the description writer the plug-in exports.
// That writer constructs the processor (whose preset store writes "Default" under HOME) and opens
// the editor (whose settings file lies under /var on Linux when it may be written, as it may when
// the build runs as root). So this helper first gives itself a temporary HOME and, as root, a
// private empty /var (a tmpfs in a mount namespace of its own): a build never writes the builder's
// presets or the machine's settings. Runs once per build of the LV2 target.

#include <dlfcn.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
// The start of LV2's plug-in descriptor, up to the member this helper calls.
struct Lv2Descriptor
{
    const void* members[7];
    const void* (*extensionData) (const char* uri);
};

struct TurtleRecall
{
    int (*doRecall) (const char* libraryPath);
};

void usePrivateVar()
{
    if (geteuid() != 0)
        return;   // /var is not writable for anyone else

    if (unshare (CLONE_NEWNS) != 0
        || mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || mount ("tmpfs", "/var", "tmpfs", 0, "mode=0755") != 0)
        std::fprintf (stderr, "lv2 manifest helper: no private /var; the plug-in may write its settings there\n");
}

int writeDescription (const char* libraryPath)
{
    auto* handle = dlopen (libraryPath, RTLD_LAZY);

    if (handle == nullptr)
    {
        std::fprintf (stderr, "%s\n", dlerror());
        return 1;
    }

    using GetDescriptor = const Lv2Descriptor* (*) (std::uint32_t);
    auto getDescriptor = reinterpret_cast<GetDescriptor> (dlsym (handle, "lv2_descriptor"));
    const auto* descriptor = getDescriptor != nullptr ? getDescriptor (0) : nullptr;

    if (descriptor == nullptr || descriptor->extensionData == nullptr)
        return 1;

    const auto* recall = static_cast<const TurtleRecall*> (descriptor->extensionData ("https://lv2-extensions.juce.com/turtle_recall"));
    return recall != nullptr && recall->doRecall != nullptr ? recall->doRecall (libraryPath) : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return 1;

    usePrivateVar();

    char homeTemplate[] = "/tmp/tarrock-lv2-manifest-XXXXXX";
    const char* home = mkdtemp (homeTemplate);

    if (home != nullptr)
    {
        setenv ("HOME", home, 1);
        unsetenv ("XDG_DOCUMENTS_DIR");
        unsetenv ("XDG_CONFIG_HOME");
    }

    const auto result = writeDescription (argv[1]);

    if (home != nullptr)
    {
        std::error_code ignored;
        std::filesystem::remove_all (home, ignored);
    }

    return result;
}
