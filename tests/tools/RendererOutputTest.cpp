#include "RendererRawRun.h"

#include <grp.h>

// What the renderer leaves on disk: the output only once it is whole, nothing after a failure or a signal.
namespace
{
TEST_F (Renderer, AFailedWriteLeavesTheOutputAsItWas)
{
    // The output's full size, from a render that succeeds.
    ASSERT_EQ (render ({ input.getFullPathName(), path ("full.wav") }).exitCode, 0);
    const auto fullSize = (rlim_t) folder.getChildFile ("full.wav").getSize();
    folder.getChildFile ("full.wav").deleteFile();

    const struct
    {
        const char* description;
        rlim_t limit;   // bytes that fit on the "disk"
        bool outputExists;
    } cases[] {
        { "no room for the header",        20,           false },
        { "the disk fills in the middle",  fullSize / 2, false },
        { "only the last bytes fail",      fullSize - 1, false },
        { "over an existing output",       fullSize / 2, true },
        { "last bytes, existing output",   fullSize - 1, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto output = folder.getChildFile ("out.wav");
        output.deleteFile();

        if (c.outputExists)
            writeBytes (output, "an earlier render");

        const auto before = listing (folder);
        const auto run = [&]
        {
            ScopedFileSizeLimit limit (c.limit);
            EXPECT_TRUE (limit.isApplied());
            return render ({ input.getFullPathName(), output.getFullPathName() });
        }();

        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.output.startsWith ("tarrock-render: error: cannot write " + output.getFullPathName())) << run.output;
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trim()).size(), 1) << run.output;
        EXPECT_EQ (listing (folder), before);
    }
}

TEST_F (Renderer, AFullFilesystemLeavesNoOutput)
{
    ASSERT_EQ (render ({ input.getFullPathName(), path ("full.wav") }).exitCode, 0);
    const auto pages = (folder.getChildFile ("full.wav").getSize() + 4095) / 4096;

    const struct
    {
        const char* description;
        juce::int64 bytes;
    } cases[] {
        { "full in the middle",            pages / 2 * 4096 },
        { "no room for the last page",     (pages - 1) * 4096 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        ScopedSmallFilesystem disk (folder.getChildFile ("disk"), c.bytes);

        if (! disk.mounted)
            GTEST_SKIP() << "this machine does not allow mounting a tmpfs";

        const auto before = listing (folder);
        const auto run = render ({ input.getFullPathName(), disk.folder.getChildFile ("out.wav").getFullPathName() });

        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.output.contains ("cannot write " + disk.folder.getChildFile ("out.wav").getFullPathName()
                                          + " (No space left on device)")) << run.output;
        EXPECT_EQ (listing (folder), before);
    }
}

TEST_F (Renderer, TheDemonstrationReplacesNoFileUnlessAsked)
{
    const auto song = folder.getChildFile ("song.wav");
    const auto songInput = folder.getChildFile ("song-input.wav");

    const struct
    {
        const char* description;
        std::function<void()> prepare;
        const char* taken;
    } cases[] {
        { "an existing output", [&] { writeBytes (song, "a song"); }, "song.wav" },
        { "an existing input name", [&] { writeBytes (songInput, "another song"); }, "song-input.wav" },
        { "a link to nowhere as the output", [&] { link ("nowhere.wav", song); }, "song.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        c.prepare();
        const auto before = listing (folder);

        const auto run = render ({ song.getFullPathName() });

        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.output.contains (folder.getChildFile (c.taken).getFullPathName() + " exists; give --overwrite")) << run.output;
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trim()).size(), 1) << run.output;
        EXPECT_EQ (listing (folder), before);

        song.deleteFile();
        songInput.deleteFile();
    }

    // Asked explicitly, it replaces both.
    writeBytes (song, "a song");
    writeBytes (songInput, "another song");
    const auto run = render ({ "--overwrite", song.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_GE (readWav (song).getNumSamples(), 48000 * 3);
    EXPECT_EQ (readWav (songInput).getNumSamples(), readWav (song).getNumSamples());
}

// A signal whose default action ends the program ends the renderer with that signal, and removes
// its temporary file first: sent the instant the file appears (between its creation and the
// handler's knowing it, if there were a gap) and while the render writes it.
TEST_F (Renderer, AnInterruptRemovesTheTemporaryFile)
{
    // Ten seconds at 8x oversampling: long enough to be interrupted while it renders.
    const auto longInput = folder.getChildFile ("long.wav");
    writeWav (longInput, testSignal (2, 441000, 44100.0), 44100.0, 16);

    enum When { atCreation, whileWriting };

    struct Case
    {
        int signal;
        When when;
        bool outputExists;
    };

    std::vector<Case> cases {
        { SIGINT, atCreation, false },    { SIGINT, whileWriting, true },    { SIGTERM, atCreation, true },
        { SIGTERM, whileWriting, false }, { SIGHUP, atCreation, false },     { SIGQUIT, atCreation, false },
        { SIGQUIT, whileWriting, true },  { SIGPIPE, atCreation, false },    { SIGPIPE, whileWriting, false },
        { SIGALRM, atCreation, false },   { SIGUSR1, atCreation, false },    { SIGUSR2, whileWriting, false },
        { SIGXCPU, atCreation, false },   { SIGVTALRM, atCreation, false },  { SIGPROF, atCreation, false },
        { SIGIO, atCreation, false },     { SIGPWR, atCreation, false },     { SIGSTKFLT, atCreation, false },
        { SIGSYS, atCreation, false },    { SIGABRT, whileWriting, false },  { SIGTRAP, atCreation, false },
        { SIGILL, atCreation, false },    { SIGRTMIN, atCreation, false },   { SIGRTMAX, whileWriting, false },
    };

   #if ! defined (__SANITIZE_ADDRESS__)
    // (AddressSanitizer answers these three itself, with its report.)
    cases.push_back ({ SIGSEGV, atCreation, false });
    cases.push_back ({ SIGBUS, whileWriting, false });
    cases.push_back ({ SIGFPE, atCreation, false });
   #endif

    const auto output = folder.getChildFile ("out.wav");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (strsignal (c.signal)) + (c.when == atCreation ? " as the file appears" : " while it writes")
                      + (c.outputExists ? ", over an existing output" : ""));
        output.deleteFile();

        if (c.outputExists)
            writeBytes (output, "an earlier render");

        const auto before = listing (folder);
        FolderWatch watch (folder);
        const auto pid = startRenderer ({ "--set", "os=8x", longInput.getFullPathName(), output.getFullPathName() });
        ASSERT_GT (pid, 0);

        ChildGuard renderer (pid);   // whatever way this case ends, the renderer does not outlive it

        // Signalled as soon as the file is there, or once it holds some of the render.
        ASSERT_TRUE (watch.waitFor ([&] { return temporaryFileSize (folder) >= (c.when == atCreation ? 0 : 65536); }));
        kill (pid, c.signal);

        const auto status = renderer.reap();
        EXPECT_TRUE (WIFSIGNALED (status));
        EXPECT_EQ (WTERMSIG (status), c.signal);
        EXPECT_EQ (listing (folder), before);

        // A file left behind would stand in the next case's way.
        for (const auto& entry : listing (folder))
            if (before.count (entry.first) == 0)
                folder.getChildFile (entry.first).deleteFile();
    }
}

// A signal ignored when the renderer starts (nohup, a background job) stays ignored: the render
// goes on to its end.
TEST_F (Renderer, ASignalIgnoredAtTheStartStaysIgnored)
{
    const auto longInput = folder.getChildFile ("long.wav");
    writeWav (longInput, testSignal (2, 220500, 44100.0), 44100.0, 16);
    const auto output = folder.getChildFile ("out.wav");
    const auto before = listing (folder);

    FolderWatch watch (folder);
    const auto pid = startRenderer ({ longInput.getFullPathName(), output.getFullPathName() }, "HUP INT USR1");
    ASSERT_GT (pid, 0);

    ChildGuard renderer (pid);
    ASSERT_TRUE (watch.waitFor ([&] { return temporaryFileSize (folder) >= 0 || output.exists(); }));

    for (const auto signalNumber : { SIGHUP, SIGINT, SIGUSR1 })
        kill (pid, signalNumber);

    const auto status = renderer.reap();
    EXPECT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0);
    EXPECT_EQ (readWav (output).getNumSamples(), 220500);

    auto after = listing (folder);
    after.erase ("out.wav");
    EXPECT_EQ (after, before);
}

// A demonstration that fails (a full disk) leaves no file of its own behind, and the files that
// were there before (replaced with --overwrite) stay as they were.
TEST_F (Renderer, AFailedDemonstrationLeavesNoFileBehind)
{
    const auto demoBytes = 8 * 48000 * 2 * 4;   // each of the two files

    const struct
    {
        const char* description;
        juce::int64 room;
        bool filesExist;
        const char* failingFile;
    } cases[] {
        { "no room for the input", demoBytes / 2, false, "song-input.wav" },
        { "room for the input only", demoBytes + demoBytes / 2, false, "song.wav" },
        { "room for the input only, replacing files", demoBytes + demoBytes / 2, true, "song.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        ScopedSmallFilesystem disk (folder.getChildFile ("disk"), c.room);

        if (! disk.mounted)
            GTEST_SKIP() << "this machine does not allow mounting a tmpfs";

        const auto song = disk.folder.getChildFile ("song.wav");

        if (c.filesExist)
        {
            writeBytes (song, "a song");
            writeBytes (disk.folder.getChildFile ("song-input.wav"), "another song");
        }

        const auto before = listing (folder);
        const auto run = render ({ "--overwrite", song.getFullPathName() });

        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains ("cannot write " + disk.folder.getChildFile (c.failingFile).getFullPathName()
                                          + " (No space left on device)")) << run.output;
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trim()).size(), 1) << run.output;
        EXPECT_EQ (listing (folder), before);
    }
}

// The same with a file size limit, where no tmpfs can be mounted: the input cannot be written.
TEST_F (Renderer, ADemonstrationThatCannotWriteItsInputLeavesNothing)
{
    const auto song = folder.getChildFile ("song.wav");
    const auto before = listing (folder);

    const auto run = [&]
    {
        ScopedFileSizeLimit limit (1 << 20);
        EXPECT_TRUE (limit.isApplied());
        return render ({ song.getFullPathName() });
    }();

    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_EQ (run.output.trim(), "tarrock-render: error: could not write the demonstration: cannot write "
                                  + folder.getChildFile ("song-input.wav").getFullPathName() + " (File too large)");
    EXPECT_EQ (listing (folder), before);
}

// A folder in which no file can be created: the error gives the system's reason.
TEST_F (Renderer, AFolderThatCannotBeWrittenGivesTheReason)
{
    const auto locked = folder.getChildFile ("locked");
    locked.createDirectory();
    juce::String reason = "Permission denied";
    auto mounted = false;

    if (::geteuid() == 0)   // the superuser writes any folder: a read-only file system stops it
    {
        mounted = ::mount ("tmpfs", locked.getFullPathName().toRawUTF8(), "tmpfs", MS_RDONLY, "size=65536") == 0;

        if (! mounted)
            GTEST_SKIP() << "this machine does not allow mounting a tmpfs";

        reason = "Read-only file system";
    }
    else
    {
        ::chmod (locked.getFullPathName().toRawUTF8(), 0555);
    }

    const auto before = listing (folder);
    const auto run = render ({ input.getFullPathName(), locked.getChildFile ("out.wav").getFullPathName() });

    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (run.output.trim(), "tarrock-render: error: cannot create a file in " + locked.getFullPathName() + " (" + reason + ")");
    EXPECT_EQ (listing (folder), before);

    if (mounted)
        ::umount (locked.getFullPathName().toRawUTF8());

    ::chmod (locked.getFullPathName().toRawUTF8(), 0755);
}

#if ! defined (__SANITIZE_ADDRESS__) && ! defined (__SANITIZE_THREAD__)   // (the sanitizers reserve far more address space than any of these limits)
// With too little memory (here a limit on the address space, as ulimit -v sets it) the renderer
// stops with one line and exit status 1 and leaves no file, wherever in its work memory runs out
// (its own storage, the framework's, a background thread's); with enough it renders. The limits are
// found from what the program needs on this machine: the least with which it starts (its help),
// then upwards in steps until it renders, and finely around that point, where memory runs out in
// the middle of preparing the processor.
TEST_F (Renderer, RunningOutOfMemoryIsAOneLineError)
{
    const auto output = folder.getChildFile ("out.wav");
    const auto before = listing (folder);
    const auto withLimit = [] (rlim_t bytes)
    {
        return [bytes]
        {
            const rlimit limit { bytes, bytes };
            return ::setrlimit (RLIMIT_AS, &limit) == 0;
        };
    };

    // The least address space (to 64 KiB) with which the renderer starts and shows its help.
    rlim_t low = 1 << 20, high = rlim_t (1) << 32;
    ASSERT_EQ (renderRaw ({ "--help" }, withLimit (high)).exitCode, 0);

    while (high - low > 65536)
    {
        const auto middle = (low + high) / 2;
        (renderRaw ({ "--help" }, withLimit (middle)).exitCode == 0 ? high : low) = middle;
    }

    const auto starts = high;

    // Every run is one of the two outcomes: a full render, or the one line with nothing left.
    const auto renderWith = [&] (rlim_t bytes)
    {
        SCOPED_TRACE ("a limit of " + std::to_string (bytes / 1024) + " KiB");
        const auto run = renderRaw ({ input.getFullPathName().toStdString(), output.getFullPathName().toStdString() }, withLimit (bytes));
        const auto rendered = run.exitCode == 0;

        if (rendered)
        {
            EXPECT_EQ (readWav (output).getNumSamples(), 22050) << run.output;
            output.deleteFile();
        }
        else
        {
            EXPECT_EQ (run.exitCode, 1) << "signal " << run.signal << ": " << run.output;
            EXPECT_EQ (run.output, "tarrock-render: error: out of memory\n");
        }

        EXPECT_EQ (listing (folder), before);
        return rendered;
    };

    // With 1 MiB more than it needs to start, it cannot make its processor.
    EXPECT_FALSE (renderWith (starts + (1 << 20)));

    auto first = starts + (1 << 20);

    while (first < starts + (rlim_t (1) << 30) && ! renderWith (first))
        first += 2 << 20;

    for (auto bytes = first - juce::jmin (first - starts, (rlim_t) 3 << 20); bytes < first + (1 << 20); bytes += 131072)
        renderWith (bytes);

    // With 4 GiB it certainly renders.
    EXPECT_TRUE (renderWith (rlim_t (1) << 32));

    // The demonstration (50 MB of samples at 384 kHz) as well: one line, or the whole render.
    for (const auto bytes : { first, first + (16 << 20), first + (64 << 20), rlim_t (1) << 32 })
    {
        SCOPED_TRACE ("the demonstration with " + std::to_string (bytes / 1024) + " KiB");
        const auto song = folder.getChildFile ("song.wav");
        const auto run = renderRaw ({ "--demo-rate", "384000", song.getFullPathName().toStdString() }, withLimit (bytes));

        if (run.exitCode == 0)
        {
            EXPECT_EQ (readWav (song).getNumSamples(), 8 * 384000);
            song.deleteFile();
            folder.getChildFile ("song-input.wav").deleteFile();
        }
        else
        {
            EXPECT_EQ (run.exitCode, 1) << "signal " << run.signal << ": " << run.output;
            EXPECT_EQ (run.output, "tarrock-render: error: out of memory\n");
            EXPECT_LT (bytes, rlim_t (1) << 32);
        }

        EXPECT_EQ (listing (folder), before);
    }
}
#endif

// The demonstration is rendered from the file it wrote: a file it cannot read back (a umask that
// takes away the owner's reading) ends in one line, and nothing is left. Run as a user other than
// the superuser, who reads any file.
TEST_F (Renderer, ADemonstrationThatCannotBeReadBackLeavesNothing)
{
    const auto asUserWithoutReading = [] ()
    {
        if (::geteuid() == 0 && (::setgroups (0, nullptr) != 0 || ::setgid (65534) != 0 || ::setuid (65534) != 0))
            return false;

        ::umask (0444);
        return true;
    };

    ::chmod (folder.getFullPathName().toRawUTF8(), 0777);
    const auto song = folder.getChildFile ("song.wav");
    const auto before = listing (folder);
    const auto run = renderRaw ({ "--demo-rate", "8000", song.getFullPathName().toStdString() }, asUserWithoutReading);

    if (run.exitCode == 126)
        GTEST_SKIP() << "this machine does not let the test run the renderer as another user";

    EXPECT_EQ (run.exitCode, 1) << "signal " << run.signal << ": " << run.output;
    const auto lines = linesOf (run.output);
    ASSERT_EQ (lines.size(), 1u) << run.output;
    EXPECT_EQ (lines[0].rfind ("tarrock-render: error: could not read the demonstration back from " + path (".song-input.wav-").toStdString(), 0), 0u)
        << run.output;
    EXPECT_TRUE (juce::String (lines[0]).endsWith (".tmp (Permission denied)")) << run.output;
    EXPECT_EQ (listing (folder), before);
}

// With --overwrite the demonstration replaces both of its files or neither: when one of them
// cannot take its name (here a name that is a mount point), the other stays as it was, an
// earlier file or none.
TEST_F (Renderer, TheDemonstrationReplacesBothFilesOrNeither)
{
    const auto song = folder.getChildFile ("song.wav");
    const auto songInput = folder.getChildFile ("song-input.wav");
    const auto source = folder.getChildFile ("mounted");
    writeBytes (source, "a file mounted over the name");

    const struct
    {
        const char* description;
        juce::File mountedOn, other;
        bool otherExists;
    } cases[] {
        { "the output cannot be replaced, over an earlier input", song, songInput, true },
        { "the output cannot be replaced, no input before", song, songInput, false },
        { "the input cannot be replaced, over an earlier output", songInput, song, true },
        { "the input cannot be replaced, no output before", songInput, song, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        writeBytes (c.mountedOn, "");

        if (c.otherExists)
            writeBytes (c.other, "an earlier file");

        if (::mount (source.getFullPathName().toRawUTF8(), c.mountedOn.getFullPathName().toRawUTF8(), nullptr, MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "this machine does not allow a bind mount";

        const auto before = listing (folder);
        const auto run = render ({ "--overwrite", "--demo-rate", "8000", song.getFullPathName() });
        EXPECT_EQ (listing (folder), before);
        ::umount (c.mountedOn.getFullPathName().toRawUTF8());

        EXPECT_EQ (run.exitCode, 1);
        EXPECT_EQ (run.output.trim(), "tarrock-render: error: cannot write " + c.mountedOn.getFullPathName() + " (Device or resource busy)");

        song.deleteFile();
        songInput.deleteFile();
    }
}

} // namespace
