TEST(Placeholder, Host) {}
