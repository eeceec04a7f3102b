# Read by cpack before it installs the build into its stage: the manifests'
# install script then leaves /etc/opt to the package's postinst.
set(ENV{WEBATM_PACKAGE_STAGE} 1)
