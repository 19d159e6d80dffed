// The harness's X display: it opens with the exported DISPLAY and
// XAUTHORITY, has the agreed screen and the XTEST extension that tests
// use to press keys; and its session bus answers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gio/gio.h>

#include <memory>
#include <string>

#include "tests/harness/harness.h"

namespace {

namespace h = vr::harness;

// Used as the unique_ptr deleter, so the display is closed on every exit, including an early
// return from a failed ASSERT.
struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

TEST(SmokeDisplay, OpensWithTheAgreedScreenAndXTest) {
  std::string name = h::Env("DISPLAY");
  h::Env("XAUTHORITY");
  // Xlib picks up the authority file from XAUTHORITY in the environment. Only the display name is
  // passed explicitly.
  std::unique_ptr<Display, DisplayCloser> d(XOpenDisplay(name.c_str()));
  ASSERT_TRUE(d) << "cannot open X display " << name;

  int screen = DefaultScreen(d.get());
  // Expects a default screen of 1280 by 1024 at 24-bit depth.
  EXPECT_EQ(DisplayWidth(d.get(), screen), 1280);
  EXPECT_EQ(DisplayHeight(d.get(), screen), 1024);
  EXPECT_EQ(DefaultDepth(d.get(), screen), 24);

  // The event and error bases and the version are required outputs of the query, and the test does
  // not check them.
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  EXPECT_TRUE(XTestQueryExtension(d.get(), &event_base, &error_base, &major, &minor))
      << "the display lacks XTEST";
}

TEST(SmokeDisplay, SessionBusAnswers) {
  EXPECT_EQ(h::Env("GDK_BACKEND"), "x11");
  std::string address = h::Env("DBUS_SESSION_BUS_ADDRESS");
  GError* error = nullptr;
  // Authenticating as a client and registering as a message-bus connection makes this an ordinary
  // bus client, as an application would be.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  ASSERT_NE(bus, nullptr) << "cannot reach the session bus at " << address << ": "
                          << (error ? error->message : "?");
  // GetId is answered by the bus daemon itself. The 5000 ms timeout makes a hung bus fail instead
  // of blocking the test.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
      nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  EXPECT_NE(reply, nullptr) << "the session bus did not answer: " << (error ? error->message : "?");
  if (reply) g_variant_unref(reply);
  if (error) g_error_free(error);
  // Closed before the last reference is dropped, so the connection is shut synchronously.
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
}

}  // namespace
