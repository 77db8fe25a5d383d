#include "EditorHarness.h"

TEST_F (EditorFixture, OpensAtTheDefaultSize)
{
    openEditor();
    EXPECT_EQ (editor->getWidth(), 900);
    EXPECT_EQ (editor->getHeight(), 560);
}
