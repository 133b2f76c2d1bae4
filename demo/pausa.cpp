#include "pausa.h"

#include <cstdlib>

#ifdef _WIN32

void Pausa()
{
    [[maybe_unused]] const int esito = std::system("PAUSE"); // NOLINT(cert-env33-c): a fixed command
}

#else

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <termios.h>
#include <unistd.h>

namespace {

// The terminal as it was, put back on every way out of the wait.
termios terminaleSalvato{};

// The signals that may end the process while it waits. Each puts the
// terminal back, then ends the process as it would have done.
const int segnali[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

extern "C" void Ripristina(int segnale)
{
    tcsetattr(STDIN_FILENO, TCSANOW, &terminaleSalvato);
    std::signal(segnale, SIG_DFL);
    std::raise(segnale);
}

} // namespace

void Pausa()
{
    if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &terminaleSalvato) != 0) {
        return;
    }
    std::fputs("Press any key to continue . . . ", stdout);
    std::fflush(stdout);

    struct sigaction prima[std::size(segnali)]{};
    struct sigaction azione {};
    azione.sa_handler = Ripristina;
    sigemptyset(&azione.sa_mask);
    for (std::size_t i = 0; i < std::size(segnali); ++i) {
        sigaction(segnali[i], &azione, &prima[i]);
    }
    // Out of line mode, without echo, for one key. A key may send several
    // bytes at once (an arrow sends ESC [ A): the first read takes all that
    // has come, up to 32 bytes, and then what is left of it is taken without
    // waiting, so that none of it reaches whoever reads the terminal next.
    termios unTasto = terminaleSalvato;
    unTasto.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    unTasto.c_cc[VMIN] = 1;
    unTasto.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &unTasto) == 0) {
        char tasto[32];
        while (read(STDIN_FILENO, tasto, sizeof tasto) == -1 && errno == EINTR) {
        }
        unTasto.c_cc[VMIN] = 0;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &unTasto) == 0) {
            while (read(STDIN_FILENO, tasto, sizeof tasto) > 0) {
            }
        }
        tcsetattr(STDIN_FILENO, TCSANOW, &terminaleSalvato);
    }
    for (std::size_t i = 0; i < std::size(segnali); ++i) {
        sigaction(segnali[i], &prima[i], nullptr);
    }
    // As PAUSE does, end the prompt's line.
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

#endif
