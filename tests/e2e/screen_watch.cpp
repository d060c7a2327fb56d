// Watches an X screen (the Xvfb of a Wine run) for the windows that appear on it, as a person in
// front of it would see them: each top-level window as the server maps it. It listens to the
// server's events rather than polling, so a window that comes and goes between two looks (an error
// box dismissed a moment after it shows, on a busy machine) is seen all the same.
//
//   screen_watch READY_FILE
//   screen_watch --first-window
//
// Connects to $DISPLAY and asks for the root window's structure events; once the server has the
// request it creates READY_FILE, and the caller starts what is watched. Until SIGTERM or SIGINT:
//   stdout  "ID TITLE" for each window mapped, and again for a mapped window whose title changes
//           (tests/e2e/scenario_folder.cpp reads it)
//   stderr  the watch's record for the reader of a failure: when it started and stopped looking,
//           and each window created, mapped, retitled, unmapped and destroyed, with the
//           milliseconds since it started looking
// With --first-window it only waits until the screen has a window (mapped or not) and ends: Wine
// makes its own as the desktop's process takes the screen.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) { stopRequested = 1; }

// A window may be gone by the time its title is asked for; that is no reason to end the watch.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

std::chrono::steady_clock::time_point started;

long long SinceStart() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               started)
      .count();
}

// The window's title as Wine sets it: _NET_WM_NAME in UTF-8, else WM_NAME.
std::string Title(Display* display, Window window) {
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  for (const Atom property : {XInternAtom(display, "_NET_WM_NAME", False), XA_WM_NAME}) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1024, False,
                           property == XA_WM_NAME ? AnyPropertyType : utf8, &type, &format, &count,
                           &left, &data) != Success) {
      continue;
    }
    std::string title;
    if (data != nullptr && format == 8) title.assign(reinterpret_cast<char*>(data), count);
    if (data != nullptr) XFree(data);
    if (type != None) return title;
  }
  return "";
}

void Record(const char* what, Window window, const std::string& title) {
  std::fprintf(stderr, "%7lld ms  %-9s %lu '%s'\n", SinceStart(), what, window, title.c_str());
}

void Seen(Window window, const std::string& title) {
  std::printf("%lu %s\n", window, title.c_str());
  std::fflush(stdout);
}

}  // namespace

// Waits until the screen has a window; its events, then, since the one the server has when the
// watch asks may be made just after.
int WaitForAWindow(Display* display) {
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  Window rootAgain = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, root, &rootAgain, &parent, &children, &count) != 0 &&
      children != nullptr) {
    XFree(children);
  }
  for (XEvent event; count == 0 && XNextEvent(display, &event) == 0;) {
    if (event.type == CreateNotify) count = 1;
  }
  XCloseDisplay(display);
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: screen_watch READY_FILE | --first-window\n");
    return 2;
  }
  std::setvbuf(stderr, nullptr, _IOLBF, 0);
  struct sigaction stop = {};
  stop.sa_handler = RequestStop;
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);

  const char* const name = std::getenv("DISPLAY");
  Display* const display = XOpenDisplay(name);
  if (display == nullptr) {
    std::fprintf(stderr, "screen_watch: cannot open the display '%s'\n", name ? name : "");
    return 1;
  }
  XSetErrorHandler(IgnoreError);
  if (std::string(argv[1]) == "--first-window") return WaitForAWindow(display);
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  started = std::chrono::steady_clock::now();
  const std::time_t now = std::time(nullptr);
  char clock[32] = {};
  std::strftime(clock, sizeof(clock), "%H:%M:%S UTC", std::gmtime(&now));
  std::fprintf(stderr, "      0 ms  watching  display %s from %s\n", name, clock);
  if (std::FILE* ready = std::fopen(argv[1], "w")) std::fclose(ready);

  std::set<Window> mapped;
  int created = 0;
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  pollfd connection = {ConnectionNumber(display), POLLIN, 0};
  while (!stopRequested) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      switch (event.type) {
        case CreateNotify:
          ++created;
          // Asked for before its title can change, so that no change goes unseen.
          XSelectInput(display, event.xcreatewindow.window, PropertyChangeMask);
          Record("created", event.xcreatewindow.window, Title(display, event.xcreatewindow.window));
          break;
        case MapNotify: {
          const Window window = event.xmap.window;
          if (event.xmap.event != root) break;
          const std::string title = Title(display, window);
          mapped.insert(window);
          Record("mapped", window, title);
          Seen(window, title);
          break;
        }
        case PropertyNotify:
          if (event.xproperty.atom != XA_WM_NAME && event.xproperty.atom != netName) break;
          if (mapped.count(event.xproperty.window) == 0) break;
          Record("retitled", event.xproperty.window, Title(display, event.xproperty.window));
          Seen(event.xproperty.window, Title(display, event.xproperty.window));
          break;
        case UnmapNotify:
          if (event.xunmap.event != root) break;
          mapped.erase(event.xunmap.window);
          Record("unmapped", event.xunmap.window, "");
          break;
        case DestroyNotify:
          if (event.xdestroywindow.event != root) break;
          mapped.erase(event.xdestroywindow.window);
          Record("destroyed", event.xdestroywindow.window, "");
          break;
        default:
          break;
      }
    }
    if (poll(&connection, 1, 100) < 0 && errno != EINTR) break;
    if ((connection.revents & (POLLHUP | POLLERR)) != 0) {
      std::fprintf(stderr, "%7lld ms  the display went away\n", SinceStart());
      break;
    }
  }
  std::fprintf(stderr, "%7lld ms  stopped   looked %lld ms: %d windows created, %zu still mapped\n",
               SinceStart(), SinceStart(), created, mapped.size());
  XCloseDisplay(display);
  return 0;
}
