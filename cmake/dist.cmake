# cmake -DDIST=<folder> -DARTEFACTS=<files> -P dist.cmake
# Copies the artefacts into the folder, then writes its SHA256SUMS: one line
# per artefact there, as sha256sum writes them, so that `sha256sum -c
# SHA256SUMS` checks them all.
file(MAKE_DIRECTORY ${DIST})
foreach(artefact IN LISTS ARTEFACTS)
    file(COPY ${artefact} DESTINATION ${DIST})
endforeach()
file(GLOB names RELATIVE ${DIST} ${DIST}/*)
list(REMOVE_ITEM names SHA256SUMS)
list(SORT names)
set(sums "")
foreach(name IN LISTS names)
    file(SHA256 ${DIST}/${name} sum)
    string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE ${DIST}/SHA256SUMS "${sums}")
