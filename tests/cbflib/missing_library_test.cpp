// The bindings' build loads CBFlib on first use: when the library cannot be
// loaded, every entry point fails with CBFlib's "not found" code, which the
// CBF reader reports as an unreadable file, instead of calling through a
// null pointer.  Built with a library name that does not exist.
#include <gtest/gtest.h>

#include "frame/cbflib.h"

TEST(CbflibOnDemand, MissingLibraryFailsEveryCall) {
    cbf_handle handle = nullptr;
    EXPECT_EQ(cbf_make_handle(&handle), CBF_NOTFOUND);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(cbf_read_file(nullptr, nullptr, MSG_DIGEST), CBF_NOTFOUND);
    cbf_file* file = nullptr;
    EXPECT_EQ(cbf_make_file(&file, nullptr), CBF_NOTFOUND);
    EXPECT_EQ(cbf_free_handle(nullptr), CBF_NOTFOUND);
}
