// Addresses of the SFTP store read and written back.
#include <gtest/gtest.h>
#include <zsff/SftpFileAccess.h>

using zsff::SftpLocation;

TEST(SftpLocation, ReadsAddressesAndRefusesWhatIsntOne) {
  struct Row {
    const char* Url;
    bool Valid;
    const char *User, *Host;
    int Port;
    const char* Path;
  } rows[] = {
      {"sftp://ann@host/data/m", true, "ann", "host", 22, "/data/m"},
      {"sftp://ann@127.0.0.1:2222/x", true, "ann", "127.0.0.1", 2222, "/x"},
      {"sftp://host/~/m", true, "", "host", 22, "m"},
      {"sftp://ann@host", true, "ann", "host", 22, ""},
      {"ssh://ann@host/x", false, "", "", 0, ""},
      {"sftp://ann@/x", false, "", "", 0, ""},
      {"sftp://ann@host:0/x", false, "", "", 0, ""},
      {"sftp://ann@host:22x/x", false, "", "", 0, ""},
      {"sftp://ann:secret@host/x", false, "", "", 0, ""},
  };
  for (const Row& row : rows) {
    SftpLocation location;
    std::string error;
    ASSERT_EQ(SftpLocation::Parse(row.Url, location, error), row.Valid) << row.Url;
    if (!row.Valid) {
      EXPECT_FALSE(error.empty());
      EXPECT_EQ(error.find("secret"), std::string::npos) << "a password is never repeated";
      continue;
    }
    EXPECT_EQ(location.User, row.User);
    EXPECT_EQ(location.Host, row.Host);
    EXPECT_EQ(location.Port, row.Port);
    EXPECT_EQ(location.Path, row.Path);
    SftpLocation again;
    ASSERT_TRUE(SftpLocation::Parse(location.ToUrl(), again, error)) << location.ToUrl();
    EXPECT_EQ(again.ToUrl(), location.ToUrl());
  }
}
