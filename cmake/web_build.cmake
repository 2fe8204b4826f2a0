# Builds web/ into web/dist: `npm ci` only when node_modules is missing or the lock file changed,
# then `npm run build`. One build at a time across build trees (they share web/).
get_filename_component(lock_dir ${LOCK} DIRECTORY)
file(MAKE_DIRECTORY ${lock_dir})
file(LOCK ${LOCK} GUARD PROCESS TIMEOUT 900)

file(SHA256 ${WEB_DIR}/package-lock.json lock_hash)
set(installed_hash "")
if(EXISTS ${WEB_DIR}/node_modules/.brevolin-lock-hash)
  file(READ ${WEB_DIR}/node_modules/.brevolin-lock-hash installed_hash)
endif()
if(NOT EXISTS ${WEB_DIR}/node_modules OR NOT installed_hash STREQUAL lock_hash)
  execute_process(COMMAND npm ci --no-audit --no-fund WORKING_DIRECTORY ${WEB_DIR} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${WEB_DIR}")
  endif()
  file(WRITE ${WEB_DIR}/node_modules/.brevolin-lock-hash "${lock_hash}")
endif()

execute_process(COMMAND npm run build WORKING_DIRECTORY ${WEB_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the web interface did not build (npm run build in ${WEB_DIR})")
endif()
file(TOUCH ${STAMP})
