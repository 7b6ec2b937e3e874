# Included by the VST3 SDK's first project() call in the Windows cross build of its validator:
# the SDK tells the platform apart before project(), from the build machine, and so takes Linux.
set(SMTG_LINUX FALSE CACHE INTERNAL "The platform which was detected by SMTG")
set(SMTG_WIN TRUE CACHE INTERNAL "The platform which was detected by SMTG")
