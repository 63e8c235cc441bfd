# The lock-order checker: on in the sanitizer build, and in any build that
# asks for it. Every translation unit must agree, since a ranked lock's
# layout depends on it; the checker walks frame pointers to note where each
# lock was taken.
option(QV_LOCK_CHECK "Check the lock order at run time (each lock's rank)" ${QV_SANITIZE})
if(QV_LOCK_CHECK)
  add_compile_definitions(QV_LOCK_CHECK=1)
  add_compile_options(-fno-omit-frame-pointer)
else()
  add_compile_definitions(QV_LOCK_CHECK=0)
endif()
