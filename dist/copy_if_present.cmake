# Copies SRC to DST when SRC exists, keeping the execute bits.
if(EXISTS "${SRC}")
  get_filename_component(dir "${DST}" DIRECTORY)
  file(COPY "${SRC}" DESTINATION "${dir}" USE_SOURCE_PERMISSIONS)
endif()
