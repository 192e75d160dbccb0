# The layers of src/ are static libraries, each allowed to include only itself
# and the layers it links to (support < core < platform < widgets < units, and
# platform < cli). A layer's headers are reached through a folder of the build
# that holds one link, <build>/layers/NAME/NAME -> src/NAME, given to the
# layer's users alone: an include from a layer that is not below fails to
# build, instead of waiting for a review to notice it.
#
#   kestrum_layer(NAME TARGET)   after add_library(TARGET ...) in src/NAME
function(kestrum_layer name target)
    set(root ${CMAKE_BINARY_DIR}/layers/${name})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${name} ${root}/${name} SYMBOLIC)
    target_include_directories(${target} PUBLIC ${root})
endfunction()
