/*
 * Copies the part of the X screen where a window lies into frames, and judges those frames by
 * their pixels. `open` connects to the display, `find` picks the window, notes its place and makes
 * a shared-memory image of its size, and `capture` has the server fill that image and copies it
 * into a `Frame` that owns its pixels. So `find` has to succeed before `capture` returns anything,
 * and an earlier frame is not touched by a later copy. `Impl` owns the connection and the shared
 * segment that both calls use.
 */
#include "bench/app/window_frames.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <cstdio>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace bench {

namespace {

// A window can go away between finding and copying it; Xlib's default
// handler would end the program for that.
int ignore_x_error(Display*, XErrorEvent*)
{
    return 0;
}

// The sum is kept in thousandths and divided last, in whole numbers: #64748b gives 113838, so 113,
// which is ink, while a grey of 120 is not.
bool is_ink(std::uint32_t pixel)
{
    auto const red = (pixel >> 16) & 0xff;
    auto const green = (pixel >> 8) & 0xff;
    auto const blue = pixel & 0xff;
    // Rec. 601 luma; the page's muted text (#64748b) is about 113.
    return (299 * red + 587 * green + 114 * blue) / 1000 < 120;
}

}

int Frame::ink() const
{
    int count = 0;
    for (int y = 0; y < height; y += 4) {
        for (int x = 0; x < width; x += 4)
            count += is_ink(pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]) ? 1 : 0;
    }
    return count;
}

bool Frame::shows_text() const
{
    // Rounded up, to match the samples `ink` takes: a width of 10 is read at x = 0, 4 and 8, and
    // (10 + 3) / 4 is 3. A 1000 by 800 frame has 50000 samples, so it shows text with 300 to 24999
    // dark ones. With 601 samples or fewer no count can satisfy both limits.
    int const samples = ((width + 3) / 4) * ((height + 3) / 4);
    int const dark = ink();
    return dark >= 300 && dark < samples / 2;
}

// Mixing in a pixel before each multiplication makes the order of the pixels count, not just their
// values. Width and height do not enter.
std::uint64_t Frame::hash() const
{
    std::uint64_t hash = 1469598103934665603ull;
    for (auto pixel : pixels) {
        hash ^= pixel;
        hash *= 1099511628211ull;
    }
    return hash;
}

bool Frame::save_ppm(std::string const& path) const
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    for (auto pixel : pixels) {
        // The casts keep the lowest byte of each shift, so 0x64748b is written as 64, 74, 8b.
        unsigned char const rgb[] = { static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
            static_cast<unsigned char>(pixel) };
        std::fwrite(rgb, 1, 3, file);
    }
    return std::fclose(file) == 0;
}

struct WindowFrames::Impl {
    Display* display { nullptr };
    ::Window window { 0 };
    int x { 0 };
    int y { 0 };
    XImage* image { nullptr };
    XShmSegmentInfo segment {};

    ~Impl()
    {
        release_image();
        if (display != nullptr)
            XCloseDisplay(display);
    }

    void release_image()
    {
        if (image == nullptr)
            return;
        // The server lets go of the segment first, then this process. XDestroyImage does not unmap
        // a shared-memory image's data, hence the shmdt. IPC_RMID is needed because a System V
        // segment otherwise outlives the process.
        XShmDetach(display, &segment);
        XDestroyImage(image);
        shmdt(segment.shmaddr);
        shmctl(segment.shmid, IPC_RMID, nullptr);
        image = nullptr;
    }

    std::string title_of(::Window candidate)
    {
        Atom const name = XInternAtom(display, "_NET_WM_NAME", False);
        Atom const utf8 = XInternAtom(display, "UTF8_STRING", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::string title;
        // The length is in units of 32 bits, so up to 4096 bytes of title are read. A window
        // without this property, or with one of another type, gets an empty title.
        if (XGetWindowProperty(display, candidate, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success
            && data != nullptr) {
            title.assign(reinterpret_cast<char const*>(data), count);
        }
        if (data != nullptr)
            XFree(data);
        return title;
    }

    bool attach(int width, int height)
    {
        release_image();
        int const screen = DefaultScreen(display);
        image = XShmCreateImage(display, DefaultVisual(display, screen), unsigned(DefaultDepth(display, screen)), ZPixmap, nullptr,
            &segment, unsigned(width), unsigned(height));
        if (image == nullptr)
            return false;
        // A failed shmget needs no check of its own: shmat refuses the id -1 as well, and the test
        // below catches that.
        segment.shmid = shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * std::size_t(height), IPC_CREAT | 0600);
        segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
        segment.readOnly = False;
        if (segment.shmaddr == reinterpret_cast<char*>(-1) || !XShmAttach(display, &segment)) {
            XDestroyImage(image);
            image = nullptr;
            return false;
        }
        // XShmAttach merely queues a request; the round trip makes the server handle it before the
        // image is used.
        XSync(display, False);
        return true;
    }
};

WindowFrames::WindowFrames(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

// Defined here because `Impl` is an incomplete type in the header, and unique_ptr needs the whole
// type to delete it.
WindowFrames::~WindowFrames() = default;

std::unique_ptr<WindowFrames> WindowFrames::open()
{
    // The handler holds for the whole process, not just for this connection.
    XSetErrorHandler(ignore_x_error);
    auto impl = std::make_unique<Impl>();
    impl->display = XOpenDisplay(nullptr);
    if (impl->display == nullptr || !XShmQueryExtension(impl->display))
        return nullptr;
    return std::unique_ptr<WindowFrames>(new WindowFrames(std::move(impl)));
}

bool WindowFrames::find(std::string const& title)
{
    auto& impl = *m_impl;
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(impl.display, DefaultRootWindow(impl.display), &root, &parent, &children, &count))
        return false;
    ::Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes(impl.display, children[i], &attributes) && attributes.map_state == IsViewable
            && impl.title_of(children[i]) == title) {
            found = children[i];
            impl.x = attributes.x;
            impl.y = attributes.y;
            // If no image can be made the loop goes on to the next window, so a nonzero `found`
            // comes with an image that fits it. Place and size are those of this moment; a window
            // that moves or is resized needs another `find`.
            if (!impl.attach(attributes.width, attributes.height))
                found = 0;
        }
    }
    if (children != nullptr)
        XFree(children);
    impl.window = found;
    return found != 0;
}

std::optional<Frame> WindowFrames::capture()
{
    auto& impl = *m_impl;
    if (impl.window == 0 || impl.image == nullptr)
        return std::nullopt;
    // From the root window: what the screen shows there, also of child
    // windows of another depth (WebKit's), which a copy of the window
    // itself leaves undefined.
    if (!XShmGetImage(impl.display, DefaultRootWindow(impl.display), impl.image, impl.x, impl.y, AllPlanes))
        return std::nullopt;
    Frame frame;
    frame.width = impl.image->width;
    frame.height = impl.image->height;
    frame.pixels.resize(std::size_t(frame.width) * std::size_t(frame.height));
    for (int y = 0; y < frame.height; ++y) {
        // Rows are stepped by bytes_per_line, which may include padding, and read as 32-bit
        // pixels. The mask clears the unused top byte, so that stray bits there cannot make equal
        // pictures hash differently.
        auto const* row = reinterpret_cast<std::uint32_t const*>(impl.image->data + std::size_t(y) * std::size_t(impl.image->bytes_per_line));
        for (int x = 0; x < frame.width; ++x)
            frame.pixels[std::size_t(y) * std::size_t(frame.width) + std::size_t(x)] = row[x] & 0xffffff;
    }
    return frame;
}

}
