// The program asks Qt's X11 plugin to send pictures over the connection rather than in
// shared memory (no round trip to the server before each picture), unless the operator
// chose otherwise.
#include "platform/mfc/DisplayOptions.h"

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <optional>

namespace {
class DisplayOptions : public testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsSet(kName))
            m_saved = qgetenv(kName);
        qunsetenv(kName);
    }
    void TearDown() override
    {
        if (m_saved)
            qputenv(kName, *m_saved);
        else
            qunsetenv(kName);
    }

    static constexpr const char* kName = "QT_XCB_NO_MITSHM";
    std::optional<QByteArray> m_saved;
};

TEST_F(DisplayOptions, PicturesGoOverTheConnection)
{
    platform::SetDisplayOptions();
    EXPECT_EQ(qgetenv(kName), QByteArray("1"));
}

TEST_F(DisplayOptions, TheOperatorsOwnChoiceIsKept)
{
    for (const char* chosen : {"0", ""}) {
        qputenv(kName, QByteArray(chosen));
        platform::SetDisplayOptions();
        EXPECT_TRUE(qEnvironmentVariableIsSet(kName));
        EXPECT_EQ(qgetenv(kName), QByteArray(chosen));
    }
}
} // namespace
