// The application object: an exception that escapes an event handler is shown
// in the error box and the program goes on.

#include "app/c_application.h"

#include "tests/support/c_msg_recorder.h"
#include "tests/support/f_test_app.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(c_application, an_exception_from_an_event_handler_is_shown_and_the_program_goes_on)
{
    f_test_app();
    c_msg_recorder rec;
    EXPECT_FALSE(f_deliver_guarded([]() -> bool { throw std::runtime_error("the handler failed"); }));
    EXPECT_FALSE(f_deliver_guarded([]() -> bool { throw 42; }));
    ASSERT_EQ(rec.texts.size(), 2);
    EXPECT_EQ(rec.texts[0], QStringLiteral("the handler failed"));
    EXPECT_FALSE(rec.texts[1].isEmpty()) << "an exception with no text still gets a box";
    // Delivery without an exception is untouched.
    EXPECT_TRUE(f_deliver_guarded([] { return true; }));
    EXPECT_EQ(rec.texts.size(), 2);
}
