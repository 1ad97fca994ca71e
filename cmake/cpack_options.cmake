# Read by cpack before it packs: dpkg-deb, rpmbuild and CPack itself take
# their times from SOURCE_DATE_EPOCH.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_BIN2LOAD_EPOCH})
