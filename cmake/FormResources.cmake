# Form resources: a unit's form file (the text form, kept beside its sources) compiled into its
# library as a constant the unit registers with RegisterFormResource.
#
#   orv_form_resources(target sqlanywhere/OrvAsaLg.dfm ...)
#
# makes for each file "<Unit>.dfm" the constant orv::<Unit>FormResource (a std::string_view of
# the file's bytes) in a source file generated at build time.
set(ORV_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedFormResource.cmake)

function(orv_form_resources target)
  foreach(file IN LISTS ARGN)
    get_filename_component(path ${file} ABSOLUTE)
    get_filename_component(unit ${file} NAME_WE)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/resources/${unit}FormResource.cpp)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${path} -DOUTPUT=${out} -DSYMBOL=${unit}FormResource
              -P ${ORV_EMBED_SCRIPT}
      DEPENDS ${path} ${ORV_EMBED_SCRIPT}
      COMMENT "Embedding the form resource ${unit}.dfm"
      VERBATIM)
    target_sources(${target} PRIVATE ${out})
  endforeach()
endfunction()
