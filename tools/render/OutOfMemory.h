#pragma once

/** Ends the renderer with its one-line "out of memory" error (exit status 1, the unfinished files
    removed first, see SignalCleanup) wherever memory runs out, on any thread:

    - operator new that finds no memory calls the new-handler installed here instead of throwing,
      so that a framework thread, which would swallow the exception and stop its work unnoticed
      (the impulse responses' loader, say), ends the program too;
    - the C allocation functions of the framework's and the plug-in's code are wrapped when the
      renderer is linked (see tools/render/CMakeLists.txt): some of the framework's storage (the
      FFT's tables, for one) is taken with malloc and used without checking for null;
    - an exception that escapes a thread (a std::bad_alloc thrown by other code) ends it through
      the terminate handler installed here.

    Everything it does on the way out is async-signal-safe and allocates nothing.
*/
struct OutOfMemory
{
    /** Installs the new-handler and the terminate handler; call once at the start of main. */
    static void install();

    /** Removes the registered files, prints the one line and ends the program with status 1. */
    [[noreturn]] static void end() noexcept;
};
